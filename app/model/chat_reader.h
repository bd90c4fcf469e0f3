#pragma once
// Reading a chat folder: its log split into entries and its files listed. Plain logic
// without widgets: the viewer runs _processFilesInBackground on a worker thread and parses
// entries on the UI thread.

#include "model/chat_grammar.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <optional>

namespace dovrin::model {

// The message entries of a log, in log order. The reader keeps them all in one text with
// an index of where each begins, instead of one string per entry: a long chat has millions.
// Copies share that text and nothing ever changes it, so a copy may cross threads.
class ChatLines {
public:
    ChatLines() = default;
    // Entries written by hand, one string each.
    ChatLines(QStringList entries);  // implicit: a list stands for entries wherever they are taken
    ChatLines(std::initializer_list<QString> entries) : ChatLines(QStringList(entries)) {}

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // Valid while this object or a copy of it exists.
    QStringView view(qsizetype i) const;
    // A copy of entry i, for the places that keep one.
    QString operator[](qsizetype i) const { return view(i).toString(); }
    QStringList toStringList() const;
    // Whether no other copy shares these entries.
    bool isOnlyCopy() const;
    // Gives the memory that holds nothing but the entries [first, end) back to the system,
    // for a reader that is done with them: they may read as zeros after. Only for
    // entries that no one else holds (isOnlyCopy, before any copy of one's own is made).
    void dropEntries(qsizetype first, qsizetype end) const;
    // A part of an entry (a view that lies within view(i) for some i) kept where it is, with
    // what keeps it there: for a list that keeps a long text rather than a copy of it, on
    // any thread. dropEntries never gives it back.
    struct SharedText {
        QStringView text;
        std::shared_ptr<const void> owner;
    };
    SharedText share(QStringView part) const;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = QStringView;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QStringView;
        const_iterator() = default;
        QStringView operator*() const { return lines_->view(at_); }
        const_iterator& operator++() { ++at_; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++at_; return was; }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }
    private:
        friend class ChatLines;
        const_iterator(const ChatLines* lines, qsizetype at) : lines_(lines), at_(at) {}
        const ChatLines* lines_ = nullptr;
        qsizetype at_ = 0;
    };
    using iterator = const_iterator;
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    friend bool operator==(const ChatLines& a, const ChatLines& b);
    // What GoogleTest shows when an expectation on entries fails.
    friend void PrintTo(const ChatLines& lines, std::ostream* os);

    struct Storage;
    explicit ChatLines(std::shared_ptr<const Storage> storage) : storage_(std::move(storage)) {}

private:
    std::shared_ptr<const Storage> storage_;
};

// The sender of the first entry that has one, or "".
QString _extractLocalUser(const ChatLines& entries);
QString _extractLocalUser(const QStringList& entries);


// What crosses from the worker to the viewer: plain values only.
struct LoadResult {
    bool success = false;
    QString error;               // on failure
    ChatLines chatLines;         // on success
    QStringList extractedFiles;  // on success, base names in listing order
    QString localUser;           // on success

    // The plain map form: "success", and "error" or "chatLines", "extractedFiles", "localUser".
    QVariantMap toMap() const;
};

// Never throws: every failure becomes success == false with its text.
// The folder's direct children are taken in the order the OS lists them (readdir, unsorted);
// the first whose name ends in ".txt" (case-sensitive) is the log.
LoadResult _processFilesInBackground(const QString& folderPath);

// How the reader splits its work; zeros choose the defaults. A large log is read in
// ranges of at least minBytesPerThread bytes, a few for each of up to maxThreads threads,
// each range through a block of blockBytes bytes. Only benchmarks and tests set these.
struct ReaderTuning {
    int maxThreads = 0;
    qsizetype minBytesPerThread = 0;
    qsizetype blockBytes = 0;
};
LoadResult _processFilesInBackground(const QString& folderPath, const ReaderTuning& tuning);

// Runs _processFilesInBackground on the global thread pool, for the viewer to co_await.
QFuture<LoadResult> loadInBackground(const QString& folderPath);

} // namespace dovrin::model
