#pragma once
// The desktop's clipboard through SDL, so that a name copied in another
// program pastes into the name box and back.
#include "platform/toolkit/clipboard.h"

namespace rotorix::platform {

class SdlClipboard final : public Clipboard {
 public:
  std::string Text() const override;
  void SetText(const std::string& utf8) override;
};

}  // namespace rotorix::platform
