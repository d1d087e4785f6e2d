// Poppler's text analysis on a thread of its own. See text_analysis_thread.h.
#include "html/text_analysis_thread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include <GfxState.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>

namespace {

// Calls handed over at once: few hand-overs a page, and the thread starts
// on a page long before it ends.
constexpr size_t kCallsPerBatch = 512;

bool same_matrix(const double* a, const double* b) { return std::equal(a, a + 6, b); }

// Whether Poppler's text device reads the same from both states: the font
// and its size, the current and text matrices, the spacing, the horizontal
// scaling, the rise, the render mode and the page's size. (Colours, which
// only colour Poppler's words, are not compared.) A value that is not a
// number never compares equal, so it is copied anew.
bool same_for_text(const GfxState& a, const GfxState& b) {
    return a.getFont() == b.getFont() && a.getFontSize() == b.getFontSize() &&
           same_matrix(a.getCTM(), b.getCTM()) && same_matrix(a.getTextMat(), b.getTextMat()) &&
           a.getCharSpace() == b.getCharSpace() && a.getWordSpace() == b.getWordSpace() &&
           a.getHorizScaling() == b.getHorizScaling() && a.getRise() == b.getRise() &&
           a.getRender() == b.getRender() && a.getPageWidth() == b.getPageWidth() &&
           a.getPageHeight() == b.getPageHeight();
}

// Poppler's words in its reading order, each with its line's rank.
std::vector<reading_word> words_of(TextOutputDev& text) {
    std::vector<reading_word> words;
    int line = 0;
    for (const TextFlow* flow = text.getFlows(); flow; flow = flow->getNext())
        for (const TextBlock* block = flow->getBlocks(); block; block = block->getNext())
            for (const TextLine* l = block->getLines(); l; l = l->getNext(), ++line)
                for (const TextWord* w = l->getWords(); w; w = w->getNext()) {
                    reading_word r;
                    w->getBBox(&r.xMin, &r.yMin, &r.xMax, &r.yMax);
                    r.line = line;
                    words.push_back(r);
                }
    return words;
}

}  // namespace

// One recorded call.
struct text_analysis_thread::call {
    enum class kind : unsigned char {
        start_page,
        restore_state,
        update_font,
        draw_char,
        begin_actual_text,
        end_actual_text,
        analyse,  // order the page and hand its words back
        skip,     // hand back nothing for the page
    };
    kind what = kind::skip;
    GfxState* state = nullptr;  // a copy its batch keeps
    int number = 0;             // start_page: the page's number; draw_char: the code's bytes
    CharCode code = 0;
    double x = 0, y = 0, dx = 0, dy = 0, originX = 0, originY = 0;
    size_t text = 0, length = 0;  // draw_char: its Unicode in the batch's text;
                                  // begin_actual_text: the batch's actual text
    XRef* xref = nullptr;         // start_page
};

// Calls handed over together, with what they point to.
struct text_analysis_thread::batch {
    std::vector<call> calls;
    std::vector<Unicode> text;
    std::vector<std::unique_ptr<GooString>> actual_texts;
    std::vector<std::shared_ptr<GfxState>> states;  // every state its calls use
};

// What both threads see, under `lock`.
struct text_analysis_thread::shared {
    std::mutex lock;
    std::condition_variable work;  // batches to replay, or the stop
    std::condition_variable done;  // a page's words, or a failure
    std::deque<std::unique_ptr<batch>> queue;
    std::vector<std::unique_ptr<batch>> replayed;      // for the caller to free
    std::deque<std::vector<reading_word>> results;     // a page's words each, in page order
    std::exception_ptr failure;
    bool stop = false;
    // Made here and freed here; in between only the thread touches it. No
    // output stream: it only analyses. Reading order (neither physical
    // layout nor content stream order), diagonal text kept.
    TextOutputDev text{nullptr, nullptr, false, 0, false, false};
    std::thread thread;

    void run();
    void replay(batch& b, std::vector<std::vector<reading_word>>& made);
};

void text_analysis_thread::shared::replay(batch& b,
                                          std::vector<std::vector<reading_word>>& made) {
    for (const call& c : b.calls) {
        switch (c.what) {
        case call::kind::start_page:
            text.startPage(c.number, c.state, c.xref);
            break;
        case call::kind::restore_state:
            text.restoreState(c.state);
            break;
        case call::kind::update_font:
            text.updateFont(c.state);
            break;
        case call::kind::draw_char:
            text.drawChar(c.state, c.x, c.y, c.dx, c.dy, c.originX, c.originY, c.code, c.number,
                          c.length ? b.text.data() + c.text : nullptr, static_cast<int>(c.length));
            break;
        case call::kind::begin_actual_text:
            text.beginActualText(c.state, b.actual_texts[c.text].get());
            break;
        case call::kind::end_actual_text:
            text.endActualText(c.state);
            break;
        case call::kind::analyse:
            text.endPage();
            made.push_back(words_of(text));
            break;
        case call::kind::skip:
            // The next page's start forgets this one.
            made.emplace_back();
            break;
        }
    }
}

void text_analysis_thread::shared::run() {
    bool failed = false;
    for (;;) {
        std::unique_ptr<batch> next;
        {
            std::unique_lock<std::mutex> hold(lock);
            work.wait(hold, [this] { return stop || !queue.empty(); });
            if (stop) return;
            next = std::move(queue.front());
            queue.pop_front();
        }
        std::vector<std::vector<reading_word>> made;
        std::exception_ptr error;
        if (!failed) {
            try {
                replay(*next, made);
            } catch (...) {
                error = std::current_exception();
                failed = true;
            }
        }
        {
            const std::lock_guard<std::mutex> hold(lock);
            replayed.push_back(std::move(next));
            for (auto& words : made) results.push_back(std::move(words));
            if (error) failure = error;
        }
        done.notify_all();
    }
}

// The caller's side: the batch being filled and the page's progress.
struct text_analysis_thread::recorder {
    recorder() { open = fresh(); }

    std::unique_ptr<batch> open;
    unsigned long long open_serial = 0;  // counts the batches opened
    // The states copied last, the latest first: text switching back and
    // forth between a few fonts (a formula in running text) finds its
    // copies here. Each knows the last batch that keeps it.
    struct copied {
        std::shared_ptr<GfxState> state;
        unsigned long long batch;
    };
    static constexpr size_t kStatesKept = 8;
    std::vector<copied> recent;
    bool handed_in = false;          // the page's analysis or skip is recorded
    // Batches replayed before the last wait: emptied at the next one, when
    // the thread has surely let go of their page, and filled again.
    std::vector<std::unique_ptr<batch>> older;
    std::vector<std::unique_ptr<batch>> spare;

    // An empty batch, one used before where there is one: its room is kept.
    std::unique_ptr<batch> fresh() {
        ++open_serial;
        if (spare.empty()) {
            auto b = std::make_unique<batch>();
            b->calls.reserve(kCallsPerBatch + 1);
            return b;
        }
        std::unique_ptr<batch> b = std::move(spare.back());
        spare.pop_back();
        return b;
    }

    // `done` were replayed by now: the batches replayed before them are let
    // go of (their states, and the font references in them, go here).
    void retire(std::vector<std::unique_ptr<batch>> done) {
        for (std::unique_ptr<batch>& b : older) {
            b->calls.clear();
            b->text.clear();
            b->actual_texts.clear();
            b->states.clear();
            spare.push_back(std::move(b));
        }
        older = std::move(done);
    }

    // The copy of `live` the call being recorded uses.
    GfxState* state_of(GfxState* live) {
        if (!live) return nullptr;
        auto found = recent.begin();
        while (found != recent.end() && !same_for_text(*found->state, *live)) ++found;
        if (found == recent.end()) {
            if (recent.size() == kStatesKept) recent.pop_back();
            // With its path: a copy without one would share it and free it.
            recent.insert(recent.begin(), {std::shared_ptr<GfxState>(live->copy(true)), 0});
        } else if (found != recent.begin()) {
            std::rotate(recent.begin(), found, found + 1);
        }
        copied& c = recent.front();
        if (c.batch != open_serial) {
            open->states.push_back(c.state);
            c.batch = open_serial;
        }
        return c.state.get();
    }

    // A call of `what` in `live`'s state, at the open batch's end.
    call& record(call::kind what, GfxState* live) {
        GfxState* state = state_of(live);
        open->calls.emplace_back();
        call& c = open->calls.back();
        c.what = what;
        c.state = state;
        return c;
    }

    // The open batch goes to the thread.
    void hand_over(shared& s) {
        {
            const std::lock_guard<std::mutex> hold(s.lock);
            s.queue.push_back(std::move(open));
        }
        s.work.notify_one();
        open = fresh();
    }

    // The page's last call: its analysis or its skip.
    void hand_in(shared& s, call::kind what) {
        if (handed_in) return;
        handed_in = true;
        record(what, nullptr);
        hand_over(s);
    }
};

text_analysis_thread::text_analysis_thread()
    : shared_(std::make_unique<shared>()), recorder_(std::make_unique<recorder>()) {
    shared_->thread = std::thread([s = shared_.get()] { s->run(); });
}

text_analysis_thread::~text_analysis_thread() {
    {
        const std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->stop = true;
    }
    shared_->work.notify_all();
    shared_->thread.join();
    // Everything recorded, and Poppler's text device, is freed here.
}

void text_analysis_thread::startPage(int pageNum, GfxState* state, XRef* xref) {
    recorder& r = *recorder_;
    r.handed_in = false;
    call& c = r.record(call::kind::start_page, state);
    c.number = pageNum;
    c.xref = xref;
}

void text_analysis_thread::restoreState(GfxState* state) {
    recorder_->record(call::kind::restore_state, state);
}

void text_analysis_thread::updateFont(GfxState* state) {
    recorder_->record(call::kind::update_font, state);
}

void text_analysis_thread::drawChar(GfxState* state, double x, double y, double dx, double dy,
                                    double originX, double originY, CharCode code, int nBytes,
                                    const Unicode* u, int uLen) {
    recorder& r = *recorder_;
    call& c = r.record(call::kind::draw_char, state);
    c.x = x, c.y = y, c.dx = dx, c.dy = dy, c.originX = originX, c.originY = originY;
    c.code = code;
    c.number = nBytes;
    if (u && uLen > 0) {
        c.text = r.open->text.size();
        c.length = static_cast<size_t>(uLen);
        r.open->text.insert(r.open->text.end(), u, u + uLen);
    }
    if (r.open->calls.size() >= kCallsPerBatch) r.hand_over(*shared_);
}

void text_analysis_thread::beginActualText(GfxState* state, const GooString* text) {
    recorder& r = *recorder_;
    call& c = r.record(call::kind::begin_actual_text, state);
    c.text = r.open->actual_texts.size();
    r.open->actual_texts.push_back(std::make_unique<GooString>(text));
}

void text_analysis_thread::endActualText(GfxState* state) {
    recorder_->record(call::kind::end_actual_text, state);
}

void text_analysis_thread::analyse() { recorder_->hand_in(*shared_, call::kind::analyse); }

std::vector<reading_word> text_analysis_thread::words() {
    analyse();
    recorder_->handed_in = false;
    std::vector<std::unique_ptr<batch>> replayed;
    std::vector<reading_word> words;
    {
        std::unique_lock<std::mutex> hold(shared_->lock);
        shared_->done.wait(hold, [this] { return !shared_->results.empty() || shared_->failure; });
        if (shared_->failure) std::rethrow_exception(shared_->failure);
        words = std::move(shared_->results.front());
        shared_->results.pop_front();
        replayed.swap(shared_->replayed);
    }
    // The batches replayed before the last wait belong to pages the thread
    // has let go of (this page's start forgot them).
    recorder_->retire(std::move(replayed));
    return words;
}

void text_analysis_thread::skip() {
    // Nothing to analyse unless asked for already; the wait still hands the
    // page's batches back for freeing.
    recorder_->hand_in(*shared_, call::kind::skip);
    words();
}
