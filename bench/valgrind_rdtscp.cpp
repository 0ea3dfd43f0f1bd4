// Lets the benchmark run under valgrind on machines whose processor runs
// RDTSCP but does not announce it (virtual machines often hide it). FFmpeg
// and SDL_image load libjxl, whose libhwy reads the time stamp counter with
// RDTSCP while it is being loaded; valgrind then refuses the instruction and
// raises SIGILL before main. This handler is installed before any library is
// initialised and does what the instruction does: the time stamp counter in
// EDX:EAX, the processor number (0 here) in ECX. Outside valgrind it is never
// called.
#include <signal.h>
#include <ucontext.h>

#include <cstdint>

namespace {

void OnIllegalInstruction(int, siginfo_t*, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  greg_t* regs = uc->uc_mcontext.gregs;
  const auto* at = reinterpret_cast<const unsigned char*>(regs[REG_RIP]);
  if (at[0] != 0x0f || at[1] != 0x01 || at[2] != 0xf9) {  // not RDTSCP: the usual end
    signal(SIGILL, SIG_DFL);
    return;
  }
  std::uint32_t low = 0, high = 0;
  asm volatile("rdtsc" : "=a"(low), "=d"(high));
  regs[REG_RAX] = low;
  regs[REG_RDX] = high;
  regs[REG_RCX] = 0;
  regs[REG_RIP] += 3;
}

void InstallBeforeLibraries(int, char**, char**) {
  struct sigaction action {};
  action.sa_sigaction = OnIllegalInstruction;
  action.sa_flags = SA_SIGINFO;
  sigaction(SIGILL, &action, nullptr);
}

// The program's own pre-initialisers run before those of the libraries.
__attribute__((section(".preinit_array"), used)) void (*const kInstall)(int, char**,
                                                                        char**) = InstallBeforeLibraries;

}  // namespace
