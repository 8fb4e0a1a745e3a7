// Start-up's pictures, drawn on two threads: the ones the first frame
// shows on the caller's thread before LoadPngBatch returns, the others
// (the help text above all) on a worker thread started first, which the
// caller waits for only when it first needs one of them.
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
};

// Draws every picture; returns when those not marked later are drawn. The
// list must live until the batch is finished. A batch still running is
// finished first.
void LoadPngBatch(const PngTarget *targets, int count);
// Waits until the worker has drawn (and reported) its pictures; at once
// when there is none. On the thread that started the batch.
void FinishPngBatch();
