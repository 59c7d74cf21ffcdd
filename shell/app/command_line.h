#pragma once
// The command line: flags ("-name") and the values that follow them, and the files to open.
#include <map>
#include <string>
#include <vector>

class CKrvCommandLineInfo {
public:
    // One argument. A flag is stored with the value "TRUE" and waits for a value; a plain
    // argument after a waiting flag becomes its value. Values of "t", "pref" and "f" are
    // consumed; every other plain argument is a file to open.
    void ParseParam(const std::string& param, bool isFlag);
    void ParseArguments(const std::vector<std::string>& args); // without the program name
    bool GetOption(const std::string& name, std::string* value) const;
    const std::vector<std::string>& Files() const { return files_; }

private:
    std::map<std::string, std::string> options_;
    std::string lastFlag_;
    std::vector<std::string> files_;
};

// What the options ask for, with the paths completed.
struct KrvStartOptions {
    bool maximizeMain = false; // "ma"
    bool maximizeDocs = false; // "md"
    std::string toolFolder;    // "t": with a trailing separator; empty: the default
    std::string prefsPath;     // "pref": a full path; empty: the default
    std::string firstFolder;   // "f": with a trailing separator
    std::vector<std::string> files;
};

// currentDir makes a relative preferences path full.
KrvStartOptions KrvApplyOptions(const CKrvCommandLineInfo& info, const std::string& currentDir);
