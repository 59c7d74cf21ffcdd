#pragma once
// The File menu's Print, Print Preview and Page Setup commands on the front document's view.
class CKRVView;
class QWidget;

// Print dialog, then the pages (a queued file name stands in for the dialog when unattended).
void KrvCommandPrint(CKRVView* view);
// Alert 415 for an empty sketch, otherwise the preview, modal over the main window.
void KrvCommandPrintPreview(CKRVView* view);
void KrvCommandPageSetup(QWidget* parent);
