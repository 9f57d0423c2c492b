#pragma once
// Identifiers shared by the resource script and the code. Plain #defines,
// because windres reads this file too.

// Dialog templates.
#define IDD_FRAME 107
#define IDD_LANGUAGE 108
#define IDD_DESTINATION_EN 112
#define IDD_DESTINATION_RU 101
#define IDD_TIMESHIFT_EN 115
#define IDD_TIMESHIFT_RU 117
#define IDD_MODULES_EN 116
#define IDD_MODULES_RU 114
#define IDD_EXTRACTING_EN 111
#define IDD_EXTRACTING_RU 106
#define IDD_FINISH_EN 110
#define IDD_FINISH_RU 109

// Other resources.
#define IDI_KELMIRA 104
#define IDR_ARCHIVE 105  // type "RARFILE"

// Frame buttons.
#define IDC_NEXT 1006
#define IDC_CANCEL 2
#define IDC_BACK 1007

// Page controls that the code reads or sets.
#define IDC_REGISTER_DECODERS 1001
#define IDC_PATH_EDIT 1002
#define IDC_BROWSE 1003  // the destination page's "..." button
#define IDC_PROGRESS 1005
#define IDC_ENGLISH 1007  // on the language page; the frame's Back has the same id
#define IDC_RUSSIAN 1008
#define IDC_LAUNCH 1010
#define IDC_MODULE_LIST 1014
#define IDC_REGISTER_TWINHAN 1019
#define IDC_DEVICE_LIST 1023
#define IDC_IN_MEMORY 1026
#define IDC_IN_FILE 1027
#define IDC_BUFFER_SIZE 1029

// String table: English id, Russian id.
#define IDS_BROWSE_TITLE_EN 1
#define IDS_BROWSE_CAPTION 2  // the folder browser's caption, both languages
#define IDS_BROWSE_TITLE_RU 7
#define IDS_EXTRACT_FAILED_EN 3
#define IDS_EXTRACT_FAILED_RU 9
#define IDS_WRITE_FAILED_EN 4
#define IDS_WRITE_FAILED_RU 10
#define IDS_CANCELLED_EN 6
#define IDS_CANCELLED_RU 8
#define IDS_CARDS_EN 11  // six card texts, 11 to 16
#define IDS_CARDS_RU 17  // six card texts, 17 to 22
