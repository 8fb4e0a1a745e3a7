// Start-up's pictures, drawn on two threads: a worker thread, started
// first, draws a share of the pictures the first frame shows and then the
// others (the help text above all); the caller draws the rest of the first
// frame's, and LoadPngBatch returns when all of those are drawn. The caller
// waits for the worker's later pictures only when it first needs one.
//
// Failures are reported as DrawPngResource reports them and in the list's
// order, whichever thread drew the pictures: a picture that failed waits
// until every picture before it has been drawn or reported.
#pragma once

#include "platform.h"

struct PngTarget {
  HDC target;        // a memory device context that nothing else uses meanwhile
  const char *name;  // the PNG resource
  bool later;        // not needed for the first frame: drawn on the worker
  int pixels = 0;    // its size, by which the first frame's are shared out
};

// Draws every picture; returns when those not marked later are drawn. The
// list must live until the batch is finished. A batch still running is
// finished first.
void LoadPngBatch(const PngTarget *targets, int count);
// Waits until the worker has drawn (and reported) its pictures; at once
// when there is none. On the thread that started the batch.
void FinishPngBatch();
