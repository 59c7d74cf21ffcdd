#pragma once
// Plot Points: plots points by typed coordinates, one after another, until Done.
#include "shell/dialogs/krv_dialog.h"

class QRadioButton;
class QLabel;
class QPushButton;
class SmartEdit;

enum : int {
    kPlotRectangular = 1139,
    kPlotPolar = 1140,
    kPlotFirst = 1141,
    kPlotSecond = 1142,
    kPlotClosing = 1143,
    kPlotButton = 10,
};

class CPlotPointsDialog : public CKRVDialog {
    Q_OBJECT
public:
    CPlotPointsDialog(void* request, PortApplyCallback apply, QWidget* parent = nullptr);
    // The port's runner of dialog type 7.
    static bool Run(void* request, PortApplyCallback apply, int helpItem, bool pick);

    SmartEdit* FirstField() const { return first_; }
    SmartEdit* SecondField() const { return second_; }
    QPushButton* PlotButton() const { return plot_; }
    QPushButton* DoneButton() const { return done_; }
    QRadioButton* RectangularButton() const { return rectangular_; }
    QRadioButton* PolarButton() const { return polar_; }
    QLabel* ClosingLabel() const { return closing_; }

    bool DoDataExchange(ExchangeContext* context) override;
    // Enter acts through the default button (Plot or Done).
    void accept() override {}

private:
    void RefreshPlot();
    void OnPlot();
    void OnForm();

    QRadioButton* rectangular_;
    QRadioButton* polar_;
    SmartEdit* first_;
    SmartEdit* second_;
    QLabel* closing_;
    QPushButton* plot_;
    QPushButton* done_;
};
