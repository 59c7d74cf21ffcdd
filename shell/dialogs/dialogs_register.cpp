#include "shell/dialogs/dialogs_register.h"

#include "platform/qt/port_dialogs.h"
#include "shell/dialogs/new_tool_dialog.h"
#include "shell/dialogs/progress_dialog.h"
#include "shell/dialogs/text_style_dialog.h"
#include "shell/dialogs/transform_dialogs.h"

void DialogsRegisterWithPort() {
    PortSetToolNameRunner(&CNewToolDialog::Ask);
    CProgressDialog::RegisterWithPort();
    TransformDialogsRegister(true);
    TextDialogsRegister(true);
}

void DialogsUnregisterFromPort() {
    PortSetToolNameRunner(nullptr);
    PortSetProgressShell(nullptr);
    TransformDialogsRegister(false);
    TextDialogsRegister(false);
}
