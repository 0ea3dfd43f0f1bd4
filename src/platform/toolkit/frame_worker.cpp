#include "platform/toolkit/frame_worker.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/formats/video_decoder.h"

namespace rotorix::platform {

// Shared by the worker and its owner; the thread keeps it alive after the owner lets go.
struct FrameWorker::State {
  std::unique_ptr<VideoDecoder> decoder;
  int width, height;
  std::mutex mutex;
  std::condition_variable changed;
  long wanted = -1;   // the frame due
  long decoded = -1;  // the last frame decoded or passed over
  long ready = -1;    // the frame in `picture`, not yet taken
  bool atEnd = false;
  bool rewind = false;
  bool stopping = false;
  std::vector<std::uint16_t> picture;  // the latest frame scaled, width x height
  std::vector<std::uint16_t> scratch;  // the frame being decoded

  bool HasWork() const { return stopping || rewind || (!atEnd && decoded < wanted); }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return HasWork(); });
      if (stopping) return;
      if (rewind) {
        rewind = false;
        lock.unlock();
        decoder->Rewind();
        lock.lock();
        changed.notify_all();
        continue;
      }
      const bool show = decoded + 1 >= wanted;  // an overdue frame is passed over
      lock.unlock();
      const bool got = Step(show);
      lock.lock();
      if (rewind) continue;  // what was decoded belongs to the run before
      Record(got, show);
    }
  }

  bool Step(bool show) {
    try {
      if (!show) return decoder->SkipFrame();
      return decoder->NextFrame(scratch.data(), width, height, width * 2).has_value();
    } catch (const std::exception& e) {  // a damaged frame ends the video, never the game
      std::fprintf(stderr, "intro: decode: %s\n", e.what());
      return false;
    }
  }

  void Record(bool got, bool shown) {
    if (!got) {
      atEnd = true;
    } else {
      ++decoded;
      if (shown) {
        picture.swap(scratch);
        ready = decoded;
      }
    }
    changed.notify_all();
  }
};

FrameWorker::FrameWorker(std::unique_ptr<VideoDecoder> decoder, int width, int height, bool waitForFrames)
    : state_(std::make_shared<State>()), waitForFrames_(waitForFrames) {
  State& s = *state_;
  s.decoder = std::move(decoder);
  s.width = width;
  s.height = height;
  s.picture.resize(static_cast<std::size_t>(width) * height);
  s.scratch.resize(s.picture.size());
  std::thread([state = state_] { state->Run(); }).detach();
}

FrameWorker::~FrameWorker() {
  const std::lock_guard lock(state_->mutex);
  state_->stopping = true;
  state_->changed.notify_all();
}

void FrameWorker::Want(long index) {
  const std::lock_guard lock(state_->mutex);
  if (index <= state_->wanted) return;
  state_->wanted = index;
  state_->changed.notify_all();
}

long FrameWorker::Take(std::uint16_t* dst, int pitchBytes) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (waitForFrames_) s.changed.wait(lock, [&s] { return !s.HasWork(); });
  if (s.ready < 0) return 0;
  for (int y = 0; y < s.height; ++y) {
    std::copy_n(s.picture.data() + static_cast<std::size_t>(y) * s.width, s.width,
                reinterpret_cast<std::uint16_t*>(reinterpret_cast<char*>(dst) + y * pitchBytes));
  }
  return std::exchange(s.ready, -1) + 1;
}

bool FrameWorker::AtEnd() const {
  const std::lock_guard lock(state_->mutex);
  return state_->atEnd && state_->ready < 0;
}

void FrameWorker::Rewind() {
  const std::lock_guard lock(state_->mutex);
  State& s = *state_;
  s.rewind = true;
  s.wanted = s.decoded = s.ready = -1;
  s.atEnd = false;
  s.changed.notify_all();
}

}  // namespace rotorix::platform
