// The watch over a long library call from Python's main thread: the call
// runs on a thread of its own so that Ctrl-C can cancel it.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "mpr/reformat/Status.h"

namespace mprpy {

// Python's main thread, the only one its signal handlers run on.
inline unsigned long g_mainThread = 0;

// How often a call on the main thread lets Python run its signal handlers.
constexpr std::chrono::milliseconds kSignalPoll{10};

// Samples from which a call is watched for signals: about ten milliseconds
// of the library's work.
constexpr double kWatchedSamples = 1 << 23;

// call() (returning a status; run without the GIL) so that a signal can
// stop it. On the main thread the call runs on a thread of its own while
// this one waits, every kSignalPoll letting Python run its signal
// handlers; one that raises (Ctrl-C's KeyboardInterrupt) sets *pCancel,
// which the library looks at between tiles and cuts, and the exception is
// raised as soon as the call has stopped. Other threads get no signals:
// there the call runs on the calling thread, as does a call of fewer than
// kWatchedSamples (the thread would cost more than the call: tens of
// microseconds, and such a call ends within milliseconds anyway).
template <class CALL>
mpr::reformat::Status RunWatched(double samples, std::atomic<bool>* pCancel, CALL&& call) {
  if (PyThread_get_thread_ident() != g_mainThread || samples < kWatchedSamples) {  // NaN: watched
    const pybind11::gil_scoped_release release;
    return call();
  }
  mpr::reformat::Status status;
  std::mutex lock;
  std::condition_variable doneChanged;
  bool done = false;
  std::thread worker;
  try {
    worker = std::thread([&] {
      const mpr::reformat::Status outcome = call();
      const std::lock_guard<std::mutex> guard(lock);
      status = outcome;
      done = true;
      doneChanged.notify_one();
    });
  } catch (const std::system_error&) {
    const pybind11::gil_scoped_release release;
    return call();
  }
  for (;;) {
    {
      const pybind11::gil_scoped_release release;
      std::unique_lock<std::mutex> guard(lock);
      if (doneChanged.wait_for(guard, kSignalPoll, [&] { return done; })) {
        break;
      }
    }
    if (PyErr_CheckSignals() != 0) {
      pCancel->store(true);
      {
        const pybind11::gil_scoped_release release;
        worker.join();
      }
      throw pybind11::error_already_set();
    }
  }
  worker.join();
  return status;
}

}  // namespace mprpy
