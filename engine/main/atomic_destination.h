// A destination that is complete or absent (--atomic): the run writes into a
// partial folder beside the destination and renames it into place when it
// succeeds, so a failed or killed run never leaves a folder that looks
// finished.
//
// A partial folder is named ".NAME.halvane-partial-XXXXXX" (NAME the
// destination's own name) and holds the marker file ".halvane-partial",
// locked (flock) for as long as its run lives. Only folders with that name
// and that marker, whose lock nobody holds, are ever deleted as stale; a
// destination that already exists is replaced only when every file in it is
// one halvane writes.
#pragma once

#include <atomic>
#include <string>

class atomic_destination {
public:
    // Prepares to write `dest` (as typed): creates the folders above it,
    // clears stale partial folders of `dest` left by killed runs and makes a
    // fresh partial folder. Raises level-1 tk_exception when the destination
    // exists and holds anything halvane does not write, or when a folder
    // cannot be made.
    explicit atomic_destination(const std::string& dest);
    ~atomic_destination();  // abandons the partial folder unless committed
    atomic_destination(const atomic_destination&) = delete;
    atomic_destination& operator=(const atomic_destination&) = delete;

    // Where the run writes (absolute).
    const std::string& partial_path() const { return partial_; }

    // Puts the finished folder in place of the destination (an earlier
    // result there is deleted). Raises level-1 tk_exception when it cannot.
    void commit();

    // Deletes the partial folder where it can; safe to call from any thread
    // and more than once (the first call does it). Nothing throws.
    void abandon() noexcept;

private:
    std::string dest_;     // absolute
    std::string parent_;   // absolute, ends in '/'
    std::string partial_;  // absolute
    int lock_fd_ = -1;
    bool committed_ = false;
    std::atomic<bool> ended_{false};  // committed or abandoned: the end runs once
};

// The name prefix of the partial folders of `dest_name` (".NAME.halvane-partial-").
std::string partial_folder_prefix(const std::string& dest_name);

// True when `dest` is a folder holding index.html: with --atomic, a
// finished result.
bool finished_destination_exists(const std::string& dest);

// True when `folder` holds only files halvane writes (the document set,
// pages, pictures, mask pictures and fonts/); true for an empty folder.
bool holds_only_halvane_output(const std::string& folder);
