// The front end's settings file "Tobrin.ini", section "Options".
#pragma once

#include <QString>

namespace tobrin {

struct OutputSettings {
    QString recentOutputFolder;  // "RecentOutputFolder"
    int outputToSamePath = 0;    // "OutputToSamePath": 1 = beside the source
};

// "Tobrin.ini" in `programFolder` when that folder can be written to,
// otherwise in the user's configuration folder.
QString SettingsFilePath(const QString& programFolder);

// Reads the options; a missing or empty "RecentOutputFolder" gives `defaultFolder`.
OutputSettings LoadOutputSettings(const QString& iniPath, const QString& defaultFolder);
void SaveOutputSettings(const QString& iniPath, const OutputSettings& s);

// Free-form value of the settings file (section/key), for the about box's links.
QString ReadSetting(const QString& iniPath, const QString& key);

}  // namespace tobrin
