// File names and folders. Paths are POSIX; "absolute" means absolute and
// normalised ("." and ".." resolved, repeated slashes merged) without
// requiring the path to exist. Only common_create_path and tk_fname's
// assertions throw; the tests report through their result.
#pragma once

#include <string>

// A path split into folder (from the root, with leading and trailing '/'),
// name (without extension) and extension (with its dot). The drive part is
// always empty on this system. An empty path stands for the running
// program's file with an empty name.
class tk_fname {
public:
    explicit tk_fname(const std::string& path);
    explicit tk_fname(const char* path);  // null: tk_mail_assertion

    std::string full_path() const { return drive + folder + name + extension; }
    std::string folder_path() const { return drive + folder; }

    std::string extension;
    std::string drive;
    std::string name;
    std::string folder;
};

// Access values for tk_is_file_exist: 1 asks for reading and writing, any
// other value (callers pass tk_read_access) for reading.
constexpr int tk_read_access = 0x4000;

// True when `path` names an existing regular file (not a folder, pipe or
// device) that can be opened with the given access.
bool tk_is_file_exist(const std::string& path, int access);

// True when the working directory can be switched to `path`; the working
// directory is unchanged afterwards.
bool tk_is_path_exist(const std::string& path);

// Switches the working directory for its lifetime; an empty path means the
// program's folder. `switched` tells whether the switch happened.
class tk_cwd_keeper {
public:
    explicit tk_cwd_keeper(const std::string& path);
    ~tk_cwd_keeper();
    tk_cwd_keeper(const tk_cwd_keeper&) = delete;
    tk_cwd_keeper& operator=(const tk_cwd_keeper&) = delete;

    bool switched = false;
    std::string previous;
};

// Makes sure the folder exists, creating every missing level from the top
// down. Raises level-1 tk_exception "The program cannot resolve the path
// specified" when no existing ancestor is found, tk_exception_ex when a
// folder cannot be created (folders made before stay).
void common_create_path(const std::string& path);
