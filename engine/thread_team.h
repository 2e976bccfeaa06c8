// Threads started once for many short passes of parallel work: a start
// costs as much as a thousand table merges or more, so a build of many
// small passes keeps one team. Each pass goes in parts to the members, the
// calling thread taking the first, the others woken for theirs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/render.h"

struct ThreadTeam;

struct ThreadTeamMember {
  ThreadTeam* Of;
  size_t Index;
};

struct ThreadTeam {
  std::mutex Lock;
  std::condition_variable Wake, Done;
  std::vector<std::thread> Threads;
  std::vector<ThreadTeamMember> Started;  // what each thread serves as
  size_t Members = 1;                     // the calling thread and those started
  // The pass at hand, for the members below Parts.
  uint64_t Pass = 0;
  const void* Run = nullptr;
  void (*Call)(const void* run, size_t first, size_t end) = nullptr;
  size_t Items = 0, Parts = 1, Unfinished = 0;
  bool Over = false;
};

// Up to members - 1 threads, as many as start starts (null: none); each
// thread's band is its member index.
void StartThreadTeam(ThreadTeam& team, StartThreadFunction start, int members);

// Ends and joins the team's threads.
void EndThreadTeam(ThreadTeam& team);

template <class F>
void CallThreadTeamPart(const void* run, size_t first, size_t end) {
  (*static_cast<const F*>(run))(first, end);
}

// run(first, end) over 0 .. items, in as many parts as the team has
// members, each of least items at least; back when all are done.
template <class F>
void InParts(ThreadTeam& team, size_t items, const F& run, size_t least) {
  size_t parts = team.Members;
  if (parts > items / least) parts = items / least;
  if (parts <= 1) {
    run(0, items);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(team.Lock);
    team.Run = &run;
    team.Call = CallThreadTeamPart<F>;
    team.Items = items;
    team.Parts = parts;
    team.Unfinished = parts - 1;
    ++team.Pass;
  }
  team.Wake.notify_all();
  run(0, items / parts);
  std::unique_lock<std::mutex> hold(team.Lock);
  team.Done.wait(hold, [&] { return team.Unfinished == 0; });
}
