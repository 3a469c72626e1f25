// The mail dialogs' worker: every exchange of a dialog runs on one thread of
// its own, and the log reaches the window in as few pieces as the window's
// event loop lets it, all of it, in order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <future>
#include <string>
#include <vector>

#include "mail/MailWorker.h"
#include "platform/Ustr.h"
#include "support/EventWait.h"

namespace {

// How many jobs this thread has run.
thread_local int tJobsHere = 0;

}  // namespace

TEST(MailWorker, OneThreadServesEveryExchange) {
    MailWorker worker;
    std::vector<int> seen;
    for (int run = 0; run < 3; ++run) {
        int here = 0;
        ASSERT_TRUE(worker.Start(u"", [&here](fonel::LineClient&) { here = ++tJobsHere; }));
        EXPECT_FALSE(worker.Start(u"", [](fonel::LineClient&) {})) << "one run at a time";
        ASSERT_TRUE(worker.WaitEnded(fonel::test::kEventWaitMs));
        EXPECT_FALSE(worker.Running());
        seen.push_back(here);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3})) << "the three runs on the same thread";
}

// The job writes its log while the window's thread is busy: what piled up
// arrives in one piece, then the rest, and the pieces rebuild the log
// exactly, a clear included.
TEST(MailWorker, LogArrivesWholeInFewPieces) {
    struct Case {
        const char* name;
        int before, after;  // lines written before and after a clear (-1: no clear)
    } cases[] = {
        {"lines only", 500, -1},
        {"a clear among them", 300, 10},
        {"a clear at the end", 20, 0},
    };
    for (const Case& c : cases) {
        MailWorker worker;
        std::u16string shown = u"start\r\n";
        int pieces = 0;
        QObject::connect(&worker, &MailWorker::logged, [&](const QString& piece, bool cleared) {
            ++pieces;
            if (cleared) shown.clear();
            shown += piece.toStdU16String();
        });
        std::promise<void> written;
        ASSERT_TRUE(worker.Start(shown, [&c, &written](fonel::LineClient& client) {
            for (int i = 0; i < c.before; ++i)
                client.Log(u"> line " + fonel::FromUtf8(std::to_string(i)) + u"\r\n");
            if (c.after >= 0) {
                client.LogClr();
                for (int i = 0; i < c.after; ++i)
                    client.Log(u"< after " + fonel::FromUtf8(std::to_string(i)) + u"\r\n");
            }
            written.set_value();
        }));
        // The window's thread does not turn its event loop until the job has written.
        written.get_future().wait();
        ASSERT_TRUE(worker.WaitEnded(fonel::test::kEventWaitMs)) << c.name;
        EXPECT_EQ(shown, worker.LastLog()) << c.name;
        EXPECT_EQ(pieces, 1) << c.name;
    }
}
