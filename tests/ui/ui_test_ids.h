// Ids of the test dialogs.
#pragma once
// Dialog ids take 9000 and 9100 and their controls follow one by one, so the form's 15 control ids
// and the page's 2 never overlap.
#define IDD_TEST_FORM 9000
#define IDC_T_TEXT 9001
#define IDC_T_INT 9002
#define IDC_T_CHECK 9003
#define IDC_T_RADIO1 9004
#define IDC_T_RADIO2 9005
#define IDC_T_RADIO3 9006
#define IDC_T_COMBO 9007
#define IDC_T_IP 9008
#define IDC_T_SLIDER 9009
#define IDC_T_DATE 9010
#define IDC_T_LIST 9011
#define IDC_T_BUTTON 9012
#define IDC_T_PROGRESS 9013
#define IDC_T_MASK 9014
#define IDC_T_UINT 9015
#define IDD_TEST_PAGE 9100
#define IDC_P_EDIT1 9101
#define IDC_P_EDIT2 9102
