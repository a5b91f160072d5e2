// The settings loader on any file: it never fails, and what it loads saves and loads back the
// same.
#include "config.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = fuzz::as_file(data, size, ".json");
    const AppConfig loaded = AppConfig::load(path);
    const std::string text = loaded.to_json_text();
    const std::filesystem::path again = fuzz::as_file(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), "-again.json");
    if (!(AppConfig::load(again) == loaded)) {
        fuzz::fail("the settings saved do not load back the same");
    }
    return 0;
}
