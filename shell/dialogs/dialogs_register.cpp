#include "shell/dialogs/dialogs_register.h"

#include "platform/qt/port_dialogs.h"
#include "shell/dialogs/new_tool_dialog.h"
#include "shell/dialogs/param_color_dialogs.h"
#include "shell/dialogs/progress_dialog.h"

void DialogsRegisterWithPort() {
    PortSetToolNameRunner(&CNewToolDialog::Ask);
    CProgressDialog::RegisterWithPort();
    ParamColorDialogsRegister();
}

void DialogsUnregisterFromPort() {
    PortSetToolNameRunner(nullptr);
    PortSetProgressShell(nullptr);
    PortSetDialogRunner(DlgParamColor, nullptr);
    PortSetDialogRunner(DlgParamColor3, nullptr);
}
