/*
 * Runs a status-bar progress display through a record's idle flag. The first update after idle
 * starts the timer and sets the bar's range, later updates only move the bar, and hiding marks the
 * record idle again.
 */
#include "disk/source/progress.h"

#include "disk/source/pump.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/extctrls.h"

void UpdateProgressIndicator(ShowProgressRecord* record, int position, int maximum) {
    if (!record) return;
    if (record->Idle) {
        record->Idle = 0;
        if (record->Timer) record->Timer->Enabled = true;
        if (record->Bar) {
            record->Bar->Max = maximum;
            record->Bar->Position = position;
        }
    }
    if (record->Bar) record->Bar->Position = position;
    // Serves pending window messages, so the application keeps responding while the caller's long
    // loop runs.
    PumpApplicationMessages(record->Application);
    if (record->Bar) record->Bar->Update();
}

void HideProgressIndicator(ShowProgressRecord* record) {
    if (!record) return;
    if (record->Timer) record->Timer->Enabled = false;
    if (record->Bar) record->Bar->Visible = false;
    if (record->CancelButton) record->CancelButton->Visible = false;
    record->Idle = 1;
}
