// Writes the inputs bench/startup.sh times the tools on, into the folder given:
//   photo.jpg    a 4000 x 3000 photo-like JPEG (quality 90)
//   small.png    a 24 x 24 picture
//   screen.png   a 1920 x 1080 capture of the stand-in game's full-HD screen

#include <QCoreApplication>
#include <QImage>
#include <cstdio>
#include <filesystem>

#include "config.h"
#include "core/colour/palette_data.h"
#include "core/colour/qt_image.h"
#include "game_model.h"
#include "photo_like.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fixtures FOLDER\n");
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    const auto palette = KnownPalette::load(resource_path("known_palette.json"));
    if (!palette) {
        std::fprintf(stderr, "known_palette.json is missing beside the executable\n");
        return 1;
    }
    const GameModel game(*palette, GameLayout::full_hd());
    const bool ok = write_photo_like(dir / "photo.jpg", 4000, 3000) &&
                    write_photo_like(dir / "small.png", 24, 24) &&
                    qimage_of(game.render(0))
                        .save(QString::fromStdU16String((dir / "screen.png").u16string()), "PNG");
    if (!ok) {
        std::fprintf(stderr, "cannot write the fixtures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
