// The progress of a batch on standard error: "vellum: 120/1000 files, 850 files/s", one
// line rewritten in place, only when standard error is a terminal.
#pragma once
#include <chrono>
#include <cstddef>

class ProgressLine {
 public:
  // Shown only when `wanted` (not --quiet), standard error is a terminal and the batch has
  // more than one file.
  ProgressLine(bool wanted, size_t total);
  ~ProgressLine() { Hide(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Takes the line away, so that other output starts on a clean line.
  void Hide();
  // `done` files are finished: shown from a tenth of a second on, drawn again when it was
  // taken away and otherwise at most ten times a second.
  void Update(size_t done);

 private:
  bool m_enabled;
  bool m_shown = false;
  size_t m_total;
  std::chrono::steady_clock::time_point m_start, m_lastDrawn;
};
