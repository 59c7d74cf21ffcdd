#pragma once
// The table commands' dialogs: Add Table Data, Remove Table Data and Plot Table Data.
#include "shell/dialogs/krv_dialog.h"

class QRadioButton;
class QLabel;
class QPushButton;
class SmartEdit;
class CPopupMenuButton;
class CMfsStatic;

enum : int {
    kTableAddNow = 1266,
    kTableAddAuto = 1267,
    kTableAddCount = 1252,
    kTableAddInterval = 1253,
    kTableRemoveLast = 1366,
    kTableRemoveAll = 1367,
    kPlotTableRectangular = 1266,
    kPlotTablePolar = 1267,
    kPlotTablePreview = 1368,
    kPlotTableFirstButton = 1369,
    kPlotTableSecondButton = 1370,
};

// The two dialogs on a table's entries, with their Help, Cancel and OK buttons.
class CTableEntriesDialog : public CKRVDialog {
    Q_OBJECT
public:
    CTableEntriesDialog(void* request, PortApplyCallback apply, QWidget* parent)
        : CKRVDialog(request, apply, false, parent) {}

protected:
    void AddButtons(int y);
};

class CAddTableDataDialog : public CTableEntriesDialog {
    Q_OBJECT
public:
    CAddTableDataDialog(void* request, PortApplyCallback apply, QWidget* parent = nullptr);
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);
    bool DoDataExchange(ExchangeContext* context) override;
    bool RememberPosition(bool store, QPoint* point) override;
    virtual void OnSelectChoice(int id);

    QRadioButton* NowButton() const { return now_; }
    QRadioButton* AutoButton() const { return auto_; }
    SmartEdit* CountField() const { return count_; }
    SmartEdit* IntervalField() const { return interval_; }

private:
    QRadioButton* now_;
    QRadioButton* auto_;
    SmartEdit* count_;
    SmartEdit* interval_;
};

class CRemoveTableDataDialog : public CTableEntriesDialog {
    Q_OBJECT
public:
    CRemoveTableDataDialog(void* request, PortApplyCallback apply, QWidget* parent = nullptr);
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);
    bool DoDataExchange(ExchangeContext* context) override;
    bool RememberPosition(bool store, QPoint* point) override;
    virtual void OnSelectChoice(int id);

    QRadioButton* LastButton() const { return last_; }
    QRadioButton* AllButton() const { return all_; }

private:
    QRadioButton* last_;
    QRadioButton* all_;
};

class CPlotTableDataDialog : public CKRVDialog {
    Q_OBJECT
public:
    CPlotTableDataDialog(void* request, PortApplyCallback apply, QWidget* parent = nullptr);
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);
    bool DoDataExchange(ExchangeContext* context) override;
    bool RememberPosition(bool store, QPoint* point) override;
    void OnInitDialog() override;

    CPopupMenuButton* FirstButton() const { return first_; }
    CPopupMenuButton* SecondButton() const { return second_; }
    QRadioButton* RectangularButton() const { return rectangular_; }
    QRadioButton* PolarButton() const { return polar_; }
    CMfsStatic* Preview() const { return preview_; }
    // The column menu of a button (0 first, 1 second): its entries as the menu shows them.
    struct MenuEntry {
        int id;
        bool enabled, checked;
    };
    std::vector<MenuEntry> ColumnMenuEntries(int which) const;
    // A choice from a column menu, as when the user picks entry id.
    void ChooseColumn(int which, int id);
    // The menu run from a button (tests answer it through the hook).
    static int (*TrackColumnMenu)(CPlotTableDataDialog* dialog, int which);

private:
    void SetCaptions();
    void OnForm(int form);
    void OnColumnMenu(int which);

    CPopupMenuButton* first_;
    CPopupMenuButton* second_;
    QRadioButton* rectangular_;
    QRadioButton* polar_;
    CMfsStatic* preview_;
};

void TableDialogsRegister(bool on);
