#include "host/vellum/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace {
constexpr std::chrono::milliseconds kRedrawInterval{100};
}

ProgressLine::ProgressLine(bool wanted, size_t total)
    : m_enabled(wanted && total > 1 && isatty(STDERR_FILENO)),
      m_total(total),
      m_start(std::chrono::steady_clock::now()),
      m_lastDrawn(m_start) {}

void ProgressLine::Hide() {
  if (!m_shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  m_shown = false;
}

void ProgressLine::Update(size_t done) {
  if (!m_enabled) return;
  auto now = std::chrono::steady_clock::now();
  // The first line after a tenth of a second, so short batches show none; after that the
  // line is drawn again whenever it was taken away for other output.
  if (m_shown || now - m_start < kRedrawInterval) {
    if (now - m_lastDrawn < kRedrawInterval) return;
  }
  m_lastDrawn = now;
  double seconds = std::chrono::duration<double>(now - m_start).count();
  std::fflush(stdout);
  std::fprintf(stderr, "\r\033[Kvellum: %zu/%zu files, %.0f files/s", done, m_total,
               seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
  std::fflush(stderr);
  m_shown = true;
}
