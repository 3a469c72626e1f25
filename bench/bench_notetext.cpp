// One key in the note-text view and in the staff view, driven directly and
// painted offscreen: a token inserted at the end and in the middle of a
// melody of 2,000 and 8,000 tokens, with the repaint it causes. Prints the
// median and the worst per size, so growth with the melody's length shows.
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "melody/Music.h"
#include "melody/NoteEditor.h"
#include "melody/NoteTextView.h"
#include "platform/NoteFont.h"

namespace {

// Ten tokens, each ending in a space; Melody cycles through them in order, and the timed keys also
// take token i % 10, so every run inserts the same sequence.
const char16_t* const kPool[] = {u"C中ド ", u"D.高ミ ", u"E低ソ# ", u"H ",     u"^ ",
                                 u"2中ラ ", u"G. ",     u"B高フ# ", u"6中シ ", u"A低レ "};

// For 2,000 tokens the pool repeats 200 times, so the text depends only on the count.
std::u16string Melody(int tokens) {
    std::u16string t;
    for (int i = 0; i < tokens; ++i) t += kPool[i % 10];
    return t;
}

struct Figures {
    double median = 0, worst = 0;
};

// Each call to key is timed alone. After sorting, the median is the element at size/2 (the 101st
// of 200 runs) and the worst is the last, so runs must be at least 1.
Figures Time(int runs, const std::function<void(int)>& key) {
    std::vector<double> ms;
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        t.start();
        key(i);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void Report(const char* what, int tokens, const Figures& end, const Figures& mid) {
    std::printf("%-10s %5d tokens: end median %.3f ms worst %.3f ms | middle median %.3f ms worst %.3f ms\n",
                what, tokens, end.median, end.worst, mid.median, mid.worst);
}

void NoteText(int tokens) {
    const int runs = 200;
    NoteTextView v;
    v.setFont(fonel::NoteTextFont(12, true));
    v.resize(600, 240);
    v.show();
    QApplication::processEvents();
    // Each call rebuilds the melody, so the middle case starts from the same text as the end case.
    // The caret goes to the length, or half of it, in UTF-16 units. A first repaint lays the text
    // out before timing starts.
    auto key = [&](bool middle) {
        v.setPlainText(QString::fromStdU16String(Melody(tokens)));
        v.SetSelection(middle ? static_cast<int>(v.toPlainText().size()) / 2
                              : static_cast<int>(v.toPlainText().size()));
        v.viewport()->repaint();
        // Moving the caret past each inserted token keeps the inserts one after another at that
        // spot. repaint draws at once, so drawing is inside the timing.
        return Time(runs, [&](int i) {
            const QString tok = QString::fromStdU16String(kPool[i % 10]);
            const int at = v.position();
            v.Replace(at, at, tok);
            v.SetSelection(at + static_cast<int>(tok.size()));
            v.viewport()->repaint();
        });
    };
    const Figures end = key(false);
    const Figures mid = key(true);
    Report("note text", tokens, end, mid);
}

void Staff(int tokens) {
    const int runs = 200;
    Music m;
    m.resize(600, 240);
    m.show();
    QApplication::processEvents();
    fonel::MusicModel& model = m.Model();
    fonel::NoteEditor ed(model);
    auto key = [&](bool middle) {
        ed.text = Melody(tokens);
        ed.RefreshMusic();
        // The cursor goes to the note count, or half of it, before Refresh and the first repaint.
        model.CurPos = middle ? static_cast<int>(model.Count()) / 2 : static_cast<int>(model.Count());
        m.Refresh();
        m.repaint();
        return Time(runs, [&](int i) {
            // i alternates the two argument pairs, so the inserted notes vary between runs.
            model.Ins(i % 2 ? u"中ド" : u"高ミ", i % 3 ? u"C" : u"D.");
            m.Redraw();
            m.repaint();
        });
    };
    const Figures end = key(false);
    const Figures mid = key(true);
    Report("staff", tokens, end, mid);
}

}  // namespace

int main(int argc, char** argv) {
    // This must come before QApplication is built, because the platform is chosen when the
    // application starts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fonel::LoadNoteFont();
    for (int tokens : {2000, 8000}) {
        NoteText(tokens);
        Staff(tokens);
    }
    return 0;
}
