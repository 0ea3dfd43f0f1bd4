#pragma once
// The choice between the graphics card and the processor for showing the
// picture. A renderer on the card scales the picture for nothing; a GL that
// draws on the processor (llvmpipe, softpipe) costs far more than copying
// the pixels into the window ourselves.
#include "platform/toolkit/surface_ptr.h"

namespace rotorix::platform {

// A renderer for the window when the machine draws GL on a graphics card,
// or when the player asked for one by SDL_RENDER_DRIVER; nullptr when the
// window should show the picture through its own framebuffer. A renderer
// made and found to draw on the processor goes to *software when given
// (making a GL context again costs a tenth of a second with llvmpipe).
RendererPtr MakeHardwareRenderer(SDL_Window* window, RendererPtr* software = nullptr);

// Whether a GL renderer string names a GL that draws on the processor.
bool IsSoftwareGl(const char* glRenderer);

}  // namespace rotorix::platform
