// The front end's settings file "Tobrin.ini", section "Options".
#pragma once

#include <QString>

namespace tobrin {

struct OutputSettings {
    QString recentOutputFolder;  // "RecentOutputFolder"
    int outputToSamePath = 0;    // "OutputToSamePath": 1 = beside the source
};

// The prefix the build was configured to install into (CMAKE_INSTALL_PREFIX).
QString BuildInstallPrefix();

// True for a copy that runs from a folder of its own: its build folder or an
// unpacked folder the user owns and can write to. A copy whose folder lies
// under /usr or under `installPrefix` (unless that is "/"), or is the bin
// folder of an installed tree (the progress program at its installed place
// beside it, wherever the tree was put), or belongs to someone else, or
// cannot be written, is an installed one. The rule holds for root too, for
// whom every folder is writable.
bool IsPortableCopy(const QString& programFolder, const QString& installPrefix);

// "Tobrin.ini" beside the program for a portable copy; for an installed one
// $XDG_CONFIG_HOME/Tobrin/Tobrin.ini (default ~/.config), whose folder is
// created. When that file does not exist yet, the values of a "Tobrin.ini"
// an older version left beside the program are carried over into it once.
QString SettingsFilePath(const QString& programFolder,
                         const QString& installPrefix = BuildInstallPrefix());

// Reads the options; a missing or empty "RecentOutputFolder" gives `defaultFolder`.
OutputSettings LoadOutputSettings(const QString& iniPath, const QString& defaultFolder);
void SaveOutputSettings(const QString& iniPath, const OutputSettings& s);

// Free-form value of the settings file (section/key), for the about box's links.
QString ReadSetting(const QString& iniPath, const QString& key);

}  // namespace tobrin
