// Worker threads sharing a list of tasks: the one way both programs run work on several threads
// where each task is its own computation (blocks of rows, passes of speeds, a fit's starts).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>

namespace cmdline {

// Runs task(i, worker) for each i from 0 to count - 1 on up to `threads` threads, this one among
// them (worker 0; the others 1 to threads - 1, at most MOST - 1 of them): each takes the next task
// not yet taken until none is left. A thread that cannot be started (a process limit) leaves its
// share to those that did. Since each task is its own computation, what it computes does not
// depend on which thread runs it or on how many there are. Nothing is allocated.
template <std::size_t MOST, class Task>
void shareTasks(std::size_t count, std::size_t threads, const Task& task) {
  std::atomic<std::size_t> next{0};
  const auto work = [&](std::size_t worker) {
    for (std::size_t i = next++; i < count; i = next++) task(i, worker);
  };
  std::array<std::thread, MOST> helpers;
  const std::size_t wanted = threads < MOST ? threads : MOST;
  for (std::size_t w = 1; w < wanted; ++w) {
    try {
      helpers[w] = std::thread(work, w);
    } catch (const std::system_error&) {
      break;  // the threads started share the tasks
    }
  }
  work(0);
  for (std::thread& helper : helpers) {
    if (helper.joinable()) helper.join();
  }
}

}  // namespace cmdline
