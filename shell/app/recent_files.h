#pragma once
// The recent-file list of the File menu: four files at most, the latest first, kept in the
// user's settings so that it survives the program.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;

class KrvRecentFiles : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxFiles = 4;
    KrvRecentFiles();
    // Reads the list the settings hold now.
    void Load();
    // A file opened or saved goes to the top; one already listed moves there.
    void Add(const QString& path);
    void Remove(const QString& path);
    const QStringList& Files() const { return files_; }
    // The entries sit above before in menu (at the end without one), with a separator after
    // them; chosen calls open with the path and drops the file when opening fails.
    void Attach(QMenu* menu, std::function<QAction*()> before,
                std::function<bool(const QString&)> open);
    // Rebuilds the entries of the attached menu from the list.
    void Fill();
    // The text an entry shows: its number as mnemonic, then the path with '&' kept literal.
    static QString EntryText(int index, const QString& path);

private:
    void Store() const;
    void Choose(const QString& path);
    QStringList files_;
    QMenu* menu_ = nullptr;
    std::function<QAction*()> before_;
    std::function<bool(const QString&)> open_;
    QList<QPointer<QAction>> entries_;
};
