#include "shell/dialogs/dialogs_register.h"

#include "platform/qt/port_dialogs.h"
#include "shell/dialogs/calculator_dialog.h"
#include "shell/dialogs/new_parameter_dialog.h"
#include "shell/dialogs/new_tool_dialog.h"
#include "shell/dialogs/plot_points_dialog.h"
#include "shell/dialogs/progress_dialog.h"

void DialogsRegisterWithPort() {
    PortSetToolNameRunner(&CNewToolDialog::Ask);
    CProgressDialog::RegisterWithPort();
    PortSetCalculatorRunner(&CCalcDialog::Run);
    PortSetDialogRunner(DlgPlotPoints, &CPlotPointsDialog::Run);
    PortSetDialogRunner(DlgNewParameter, &CNewParameterDialog::Run);
}

void DialogsUnregisterFromPort() {
    PortSetToolNameRunner(nullptr);
    PortSetProgressShell(nullptr);
    PortSetCalculatorRunner(nullptr);
    PortSetDialogRunner(DlgPlotPoints, nullptr);
    PortSetDialogRunner(DlgNewParameter, nullptr);
}
