/*
 * Hands the port layer the functions that run the shell's dialogs, and withdraws them again. What
 * is registered are static functions, not dialog objects, so no dialog is created here. Some
 * groups are switched by a bool, others are cleared by passing null, and an entry added to one
 * function needs its counterpart in the other.
 */
#include "shell/dialogs/dialogs_register.h"

#include "engine/interaction/commands/handlers.h"
#include "platform/qt/port_dialogs.h"
#include "shell/dialogs/calculator_dialog.h"
#include "shell/dialogs/doc_options_dialog.h"
#include "shell/dialogs/iterate_dialog.h"
#include "shell/dialogs/krv_dialog.h"
#include "shell/dialogs/new_parameter_dialog.h"
#include "shell/dialogs/new_tool_dialog.h"
#include "shell/dialogs/param_color_dialogs.h"
#include "shell/dialogs/plot_points_dialog.h"
#include "shell/dialogs/preferences_sheet.h"
#include "shell/dialogs/progress_dialog.h"
#include "shell/dialogs/properties_sheet.h"
#include "shell/dialogs/table_dialogs.h"
#include "shell/dialogs/text_style_dialog.h"
#include "shell/dialogs/transform_dialogs.h"

void DialogsRegisterWithPort() {
    PortSetToolNameRunner(&CNewToolDialog::Ask);
    TransformDialogsRegister(true);
    CPropDlg::RegisterWithPort();
    CPrefDlg::RegisterWithPort();
    TextDialogsRegister(true);
    ParamColorDialogsRegister();
    PortSetCalculatorRunner(&CCalcDialog::Run);
    // The class's meta object goes along with its run function, so both have to name the same
    // dialog class.
    PortSetDialogRunner(DlgPlotPoints, &CPlotPointsDialog::Run,
                        &CPlotPointsDialog::staticMetaObject);
    PortSetDialogRunner(DlgNewParameter, &CNewParameterDialog::Run,
                        &CNewParameterDialog::staticMetaObject);
    PortSetDialogRunner(DlgDocOptions, &CDocOptionsDialog::Run,
                        &CDocOptionsDialog::staticMetaObject);
    IterateDialogRegister(true);
    TableDialogsRegister(true);
    // Help buttons and F1 open the same topics the Help menu does.
    DialogSetHelpOpener(HelpOpenTopic);
}

// The two sheets and the parameter colour dialogs register through functions of their own but are
// cleared here by id. A further id registered in one of those functions needs its own line here,
// or its runner stays set.
void DialogsUnregisterFromPort() {
    PortSetToolNameRunner(nullptr);
    TransformDialogsRegister(false);
    PortSetDialogRunner(DlgProperties, nullptr);
    PortSetDialogRunner(DlgPreferences, nullptr);
    TextDialogsRegister(false);
    PortSetDialogRunner(DlgParamColor, nullptr);
    PortSetDialogRunner(DlgParamColor3, nullptr);
    PortSetCalculatorRunner(nullptr);
    PortSetDialogRunner(DlgPlotPoints, nullptr);
    PortSetDialogRunner(DlgNewParameter, nullptr);
    PortSetDialogRunner(DlgDocOptions, nullptr);
    IterateDialogRegister(false);
    TableDialogsRegister(false);
    DialogSetHelpOpener(nullptr);
}
