// What one answer save costs SQLite alone: a keyed answer database like a
// candidate's (1 KiB cipher pages, rollback journal, full syncs), a kept-open
// connection, and one answer updated per transaction, as the room server's
// save does, with nothing else around it (no HTTP, no threads, no checks).
// Prints the processor time and the wall time per commit; run.sh's bound
// mode also runs it with every sync made slower and under strace, which
// counts its path look-ups. These are the floor under the room server's
// figures for update.ashx.
//
//   zvcommitbound [commits] [files] [threads]
//
// With several files (a room's candidates) the commits go to them in turn,
// each on its own kept-open connection; with several threads (the room
// server's job threads) each thread commits to files of its own.
#include "zvsqlcipher.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool run(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const int commits = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const int threads = argc > 3 ? std::max(1, atoi(argv[3])) : 1;
    const int files = std::max(threads, argc > 2 ? atoi(argv[2]) : 1);
    QTemporaryDir folder;
    ZvSqlCipher::initLibrary();
    std::vector<sqlite3 *> connections;
    for (int f = 0; f < files; ++f) {
        const QByteArray path = (folder.path() + QString("/answers%1.db").arg(f)).toUtf8();
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK
            || ZvSqlCipher::keyConnection(db, ZvSqlCipher::configuredKey()) != SQLITE_OK) {
            std::fprintf(stderr, "cannot open %s\n", path.constData());
            return 1;
        }
        // A paper of 32 questions with their texts, about the size of a
        // candidate's answer database.
        if (!run(db, "create table Zizezizidi_AssessmentItem (Zizezizidi_AssessmentItem_guid text primary key, "
                     "Zizezizidi_AssessmentItem_content text, Zizezizidi_AssessmentItem_answer text)")
            || !run(db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 32) "
                        "insert into Zizezizidi_AssessmentItem select printf('Q%08d-0000-4000-8000-000000000000', i), "
                        "hex(randomblob(1000)), '' from n")
            || !run(db, "PRAGMA cache_size=-128"))
            return 1;
        connections.push_back(db);
    }

    std::vector<std::vector<double>> walls{size_t(threads)};
    std::vector<int> failed(size_t(threads), 0);
    const double before = processorSeconds();
    const auto start = std::chrono::steady_clock::now();
    const auto work = [&](int thread) {
      std::vector<double> &wall = walls[size_t(thread)];
      for (int i = thread; i < commits; i += threads) {
        char sql[256];
        std::snprintf(sql, sizeof sql,
                      "update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_answer='%c' "
                      "where Zizezizidi_AssessmentItem_guid='Q%08d-0000-4000-8000-000000000000'",
                      "ABCD"[i % 4], 1 + i % 32);
        // Thread t commits to the files t, t + threads, ...
        sqlite3 *db = connections[size_t((i / threads * threads + thread) % files)];
        const auto at = std::chrono::steady_clock::now();
        if (!run(db, "BEGIN IMMEDIATE") || !run(db, sql) || !run(db, "COMMIT")) {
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
    const double processor = processorSeconds() - before;
    for (sqlite3 *db : connections)
        sqlite3_close(db);

    std::sort(wall.begin(), wall.end());
    const auto percentile = [&](double p) { return wall[std::min(wall.size() - 1, size_t(p * double(wall.size() - 1) + 0.5))]; };
    std::printf("%d commits to %d file%s in %.2f s, %s\n", commits, files, files == 1 ? "" : "s", seconds,
                threads == 1 ? "one after another" : qPrintable(QString("%1 threads at once").arg(threads)));
    std::printf("processor time per commit %.3f ms\n", processor * 1000.0 / commits);
    std::printf("wall time per commit: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(0.5), percentile(0.99),
                wall.back());
    return 0;
}
