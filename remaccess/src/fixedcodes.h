// The report lines and stored codes the module must keep as they are: the
// controller's diagnostics and the model's other readers know them by value.
#pragma once

namespace zel::dvcprx::vosk_morvek::fixed {

// The two upgrading-policy events: their texts and the lines they report at.
constexpr const char* kManualPolicyEvent = "Upgrading policy is manual";
constexpr int kManualPolicyEventLine = 260;
constexpr const char* kAutomaticPolicyEvent = "Upgrading policy is automatic";
constexpr int kAutomaticPolicyEventLine = 268;

// ATTR_FEED_DIRECTION of a tray.
constexpr int kFeedLongEdge = 1;
constexpr int kFeedShortEdge = 2;

// ATTR_TRAY_POSITION of a tray. Only down and up are written; every other
// state is written as between.
constexpr int kTrayDown = 1;
constexpr int kTrayMovingDown = 2;
constexpr int kTrayBetween = 3;
constexpr int kTrayMovingUp = 4;
constexpr int kTrayUp = 5;

// ATTR_TRAY_STATUS of a tray. Every drawer state but closed is written as
// not closed.
constexpr int kDrawerClosed = 1;
constexpr int kDrawerOpen = 2;
constexpr int kDrawerNotClosed = 3;

// ATTR_INPUT_DISABLED_REASON of a tray.
constexpr int kInputEnabled = 0;
constexpr int kInputDisabled = 3;

// ATTR_MEDIA_TYPE_ID of a sheet: the insert and tab properties of a medium in
// one code.
constexpr int kMediaTypePlain = 1;
constexpr int kMediaTypeInsert = 2;
constexpr int kMediaTypeTab = 15;
constexpr int kMediaTypeInsertWithTab = 16;

// ATTR_PAPER_FORMAT_ID of every sheet the module writes.
constexpr int kPaperFormat = 16;

}  // namespace zel::dvcprx::vosk_morvek::fixed
