#pragma once
// The intro's pictures, decoded on a thread of their own so that no frame, however slow, holds the event
// loop: the loop asks for the frame due by now and shows the latest one ready; frames overdue by the time
// the thread comes to them are passed over, not shown. Letting the worker go never waits for a decode
// under way: the thread finishes it alone and ends.
#include <cstdint>
#include <memory>
#include <vector>

namespace rotorix::platform {

class VideoDecoder;

class FrameWorker {
 public:
  // Frames are scaled to width x height (RGB565). With waitForFrames the caller's Take waits for the frame
  // asked for: the virtual clock stands still while the program works, so the runner shows every frame a
  // machine fast enough would.
  FrameWorker(std::unique_ptr<VideoDecoder> decoder, int width, int height, bool waitForFrames);
  ~FrameWorker();
  FrameWorker(const FrameWorker&) = delete;
  FrameWorker& operator=(const FrameWorker&) = delete;

  // Frame `index` (from 0) is due: the thread decodes on to it.
  void Want(long index);
  // Copies the latest frame decoded since the last call into dst (pitch in bytes). Returns how many frames
  // from the start it stands for (its index + 1), or 0 when no new frame is ready.
  long Take(std::uint16_t* dst, int pitchBytes);
  // True once the stream has run out before a frame asked for.
  bool AtEnd() const;
  // Back to the first frame; frames decoded before are forgotten.
  void Rewind();

 private:
  struct State;
  std::shared_ptr<State> state_;
  bool waitForFrames_;
};

}  // namespace rotorix::platform
