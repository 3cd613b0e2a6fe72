// What one answer save costs SQLite alone: a keyed answer database opened as
// the room server opens a candidate's (1 KiB cipher pages, its rollback
// journal mode, full syncs), a kept-open connection, and one answer updated
// per transaction, as the room server's save does, with nothing else around
// it (no HTTP, no threads, no checks).
// Prints the processor time and the wall time per commit; run.sh's bound
// mode also runs it with every sync made slower and under strace, which
// counts its path look-ups. These are the floor under the room server's
// figures for update.ashx.
//
//   zvcommitbound [commits] [files] [threads] [reopen]
//
// With several files (a room's candidates) the commits go to them in turn,
// each on its own kept-open connection; with several threads (the room
// server's job threads) each thread commits to files of its own. The room
// server's save does not open the answer database for its commit: its
// connection pool keeps each file's connection open between requests (one
// open per candidate over a whole exam), so the kept-open figures are the
// floor a save compares with. "reopen" opens the file (keyed) for each
// commit and closes it after: what the pool spares a save.
#include "zvbenchfloor.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    const int commits = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const int threads = argc > 3 ? std::max(1, atoi(argv[3])) : 1;
    const int files = std::max(threads, argc > 2 ? atoi(argv[2]) : 1);
    const bool reopen = argc > 4 && std::strcmp(argv[4], "reopen") == 0;
    QTemporaryDir folder;
    std::vector<sqlite3 *> connections;
    for (int f = 0; f < files; ++f) {
        sqlite3 *db = ZvBenchFloor::makeAnswerDatabase(folder.path() + QString("/answers%1.db").arg(f));
        if (!db)
            return 1;
        connections.push_back(db);
    }
    if (reopen) {
        for (sqlite3 *db : connections)
            sqlite3_close(db);
        connections.clear();
    }

    std::vector<std::vector<double>> walls{size_t(threads)};
    std::vector<int> failed(size_t(threads), 0);
    const double before = ZvBenchFloor::processorSeconds(::getpid());
    const auto start = std::chrono::steady_clock::now();
    const auto work = [&](int thread) {
        std::vector<double> &wall = walls[size_t(thread)];
        for (int i = thread; i < commits; i += threads) {
            // Thread t commits to the files t, t + threads, ...
            const int file = (i / threads * threads + thread) % files;
            const auto at = std::chrono::steady_clock::now();
            sqlite3 *db = reopen ? ZvBenchFloor::openAnswerDatabase(folder.path() + QString("/answers%1.db").arg(file))
                                 : connections[size_t(file)];
            const bool saved = db && ZvBenchFloor::saveAnswer(db, 1 + i % 32, "ABCD"[i % 4]);
            if (reopen)
                sqlite3_close(db);
            if (!saved) {
                failed[size_t(thread)] = 1;
                return;
            }
            wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - at).count());
        }
    };
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back(work, t);
    for (std::thread &thread : running)
        thread.join();
    if (std::find(failed.begin(), failed.end(), 1) != failed.end())
        return 1;
    std::vector<double> wall;
    for (const std::vector<double> &mine : walls)
        wall.insert(wall.end(), mine.begin(), mine.end());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double processor = ZvBenchFloor::processorSeconds(::getpid()) - before;
    if (reopen)
        connections.push_back(ZvBenchFloor::openAnswerDatabase(folder.path() + "/answers0.db"));
    const QByteArray mode = ZvBenchFloor::journalMode(connections.front());
    for (sqlite3 *db : connections)
        sqlite3_close(db);

    std::sort(wall.begin(), wall.end());
    const auto percentile = [&](double p) { return wall[std::min(wall.size() - 1, size_t(p * double(wall.size() - 1) + 0.5))]; };
    std::printf("%d commits to %d file%s in %.2f s, %s; journal mode %s%s\n", commits, files, files == 1 ? "" : "s",
                seconds, threads == 1 ? "one after another" : qPrintable(QString("%1 threads at once").arg(threads)),
                mode.constData(), reopen ? "; the file opened for each commit" : "");
    std::printf("processor time per commit %.3f ms\n", processor * 1000.0 / commits);
    std::printf("wall time per commit: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(0.5), percentile(0.99),
                wall.back());
    return 0;
}
