#include "common/faden.hpp"

#include <signal.h>
#include <sys/mman.h>

namespace fieldreel {

namespace {

// Room for the crash handler, which formats its lines and walks the stack.
constexpr std::size_t AUSWEICH_STAPEL_BYTES = 64 * 1024;

}  // namespace

AusweichStapel::AusweichStapel() {
  void* speicher = ::mmap(nullptr, AUSWEICH_STAPEL_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (speicher == MAP_FAILED) return;
  stack_t stapel{};
  stapel.ss_sp = speicher;
  stapel.ss_size = AUSWEICH_STAPEL_BYTES;
  if (::sigaltstack(&stapel, nullptr) != 0) {
    ::munmap(speicher, AUSWEICH_STAPEL_BYTES);
    return;
  }
  speicher_ = speicher;
}

AusweichStapel::~AusweichStapel() {
  if (speicher_ == nullptr) return;
  // Switched off before the memory goes, so no late signal lands in freed memory.
  stack_t aus{};
  aus.ss_flags = SS_DISABLE;
  ::sigaltstack(&aus, nullptr);
  ::munmap(speicher_, AUSWEICH_STAPEL_BYTES);
}

}  // namespace fieldreel
