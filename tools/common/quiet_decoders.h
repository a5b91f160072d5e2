#pragma once

// While an object of this class lives, whatever the picture decoders under Qt print on their
// own goes nowhere: libpng writes "libpng error: ..." straight to the standard error and Qt
// logs the decoders' warnings ("libpng warning: ...") there too. The tools say in Chinese why
// a picture cannot be read, so these English lines only get in the way. The standard error
// is restored when the object goes.
//
// It swaps the process's standard error descriptor, so it is for the single-threaded
// command-line tools, around one decode at a time; it does nothing if the swap fails.
class QuietDecoders {
  public:
    QuietDecoders();
    ~QuietDecoders();
    QuietDecoders(const QuietDecoders&) = delete;
    QuietDecoders& operator=(const QuietDecoders&) = delete;

  private:
    int _saved = -1;  // the real standard error while it is swapped out
};
