#include "engine/thread_team.h"

namespace {

void Serve(void* argument) {
  const ThreadTeamMember& member = *static_cast<const ThreadTeamMember*>(argument);
  ThreadTeam& team = *member.Of;
  uint64_t seen = 0;
  std::unique_lock<std::mutex> hold(team.Lock);
  for (;;) {
    team.Wake.wait(hold, [&] { return team.Over || team.Pass != seen; });
    if (team.Over) return;
    seen = team.Pass;
    if (member.Index >= team.Parts) continue;
    const void* run = team.Run;
    void (*call)(const void*, size_t, size_t) = team.Call;
    const size_t first = team.Items * member.Index / team.Parts;
    const size_t end = team.Items * (member.Index + 1) / team.Parts;
    hold.unlock();
    call(run, first, end);
    hold.lock();
    if (--team.Unfinished == 0) team.Done.notify_one();
  }
}

}  // namespace

void StartThreadTeam(ThreadTeam& team, StartThreadFunction start, int members) {
  if (start == nullptr || members <= 1) return;
  team.Threads.resize(static_cast<size_t>(members) - 1);
  team.Started.resize(static_cast<size_t>(members) - 1);
  for (size_t i = 1; i < static_cast<size_t>(members); ++i) {
    team.Started[i - 1] = ThreadTeamMember{&team, i};
    if (!start(team.Threads[i - 1], static_cast<int>(i), Serve, &team.Started[i - 1])) break;
    team.Members = i + 1;
  }
  team.Threads.resize(team.Members - 1);
}

void EndThreadTeam(ThreadTeam& team) {
  {
    std::lock_guard<std::mutex> hold(team.Lock);
    team.Over = true;
  }
  team.Wake.notify_all();
  for (std::thread& thread : team.Threads) thread.join();
}
