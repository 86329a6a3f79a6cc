<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="AppTitle">
        <source>Dorvask</source>
        <translation>Dorvask</translation>
    </message>
    <message id="VersionTitle">
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message id="CantRepearedDatabaseMessage">
        <source>The profile's database is damaged and could not be repaired. Restore it from a backup.</source>
        <translation>The profile's database is damaged and could not be repaired. Restore it from a backup.</translation>
    </message>
    <message id="RepairedDatabaseMessage">
        <source>Damaged data was found and repaired; everything in it could be recovered. The damaged file is kept as “%1”.</source>
        <translation>Damaged data was found and repaired; everything in it could be recovered. The damaged file is kept as “%1”.</translation>
    </message>
    <message id="RepairedDatabaseLostRowsMessage">
        <source>Damaged data was found and repaired. These entries could not be recovered: %1. The damaged file is kept as “%2”.</source>
        <translation>Damaged data was found and repaired. These entries could not be recovered: %1. The damaged file is kept as “%2”.</translation>
    </message>
    <message id="RepairedDatabaseNothingRecoveredMessage">
        <source>Damaged data was found and rebuilt, but nothing in it could be recovered. The damaged file is kept as “%1”.</source>
        <translation>Damaged data was found and rebuilt, but nothing in it could be recovered. The damaged file is kept as “%1”.</translation>
    </message>
    <message id="EmptyDatabaseStartedAnewMessage">
        <source>The profile's data file was empty (it held no tables), so the profile was started anew. The empty file is kept as “%1”.</source>
        <translation>The profile's data file was empty (it held no tables), so the profile was started anew. The empty file is kept as “%1”.</translation>
    </message>
    <message id="EmptyDatabaseRestoreOfferMessage">
        <source>The profile's data file was empty (it held no tables) and is kept as “%1”. Rebuild the profile from its automatic backup of %2? Otherwise it starts anew.</source>
        <translation>The profile's data file was empty (it held no tables) and is kept as “%1”. Rebuild the profile from its automatic backup of %2? Otherwise it starts anew.</translation>
    </message>
    <message id="RepairLostAtLeast">
        <source>at least %1</source>
        <translation>at least %1</translation>
    </message>
    <message id="RepairLostUnknown">
        <source>an unknown number of</source>
        <translation>an unknown number of</translation>
    </message>
    <message id="RepairLostTransactions">
        <source>%1 transactions</source>
        <translation>%1 transactions</translation>
    </message>
    <message id="RepairLostAccounts">
        <source>%1 accounts</source>
        <translation>%1 accounts</translation>
    </message>
    <message id="RepairLostCategories">
        <source>%1 categories</source>
        <translation>%1 categories</translation>
    </message>
    <message id="RepairLostPayees">
        <source>%1 payees</source>
        <translation>%1 payees</translation>
    </message>
    <message id="RepairLostProfiles">
        <source>%1 profiles</source>
        <translation>%1 profiles</translation>
    </message>
    <message id="RepairLostRowsOfTable">
        <source>%1 records of “%2”</source>
        <translation>%1 records of “%2”</translation>
    </message>
    <message id="ErrorWorkDatabaseMessage">
        <source>Your data could not be read or saved. Please try again; if it happens again, restart Dorvask.</source>
        <translation>Your data could not be read or saved. Please try again; if it happens again, restart Dorvask.</translation>
    </message>
    <message id="ErrorDatabaseFullMessage">
        <source>Your data could not be saved: the disk is full. Free some space, then save again.</source>
        <translation>Your data could not be saved: the disk is full. Free some space, then save again.</translation>
    </message>
    <message id="ErrorDatabaseReadOnlyMessage">
        <source>Your data could not be saved: the profile's folder or file is read-only. Allow writing to it, then save again.</source>
        <translation>Your data could not be saved: the profile's folder or file is read-only. Allow writing to it, then save again.</translation>
    </message>
    <message id="ErrorDatabaseDamagedMessage">
        <source>Your data could not be read or saved: the profile's database file is damaged. Dorvask repairs it and keeps the damaged file.</source>
        <translation>Your data could not be read or saved: the profile's database file is damaged. Dorvask repairs it and keeps the damaged file.</translation>
    </message>
    <message id="ErrorDatabaseLockedMessage">
        <source>Your data could not be read or saved: the profile's database is locked by another program. Close it, then try again.</source>
        <translation>Your data could not be read or saved: the profile's database is locked by another program. Close it, then try again.</translation>
    </message>
    <message id="ProfileListRebuiltMessage">
        <source>The list of profiles could not be read and was rebuilt from the profile folders. The old list is kept as "%1".</source>
        <translation>The list of profiles could not be read and was rebuilt from the profile folders. The old list is kept as "%1".</translation>
    </message>
    <message id="ProfileListRecreatedMessage">
        <source>The list of profiles was missing. It was rebuilt from the profile folders found; profiles listed: %1.</source>
        <translation>The list of profiles was missing. It was rebuilt from the profile folders found; profiles listed: %1.</translation>
    </message>
    <message id="SettingsResetMessage">
        <source>Your settings file could not be read, so your choices were reset. The old file is kept as "%1".</source>
        <translation>Your settings file could not be read, so your choices were reset. The old file is kept as "%1".</translation>
    </message>
    <message id="RepearedDatabaseWaitMessage">
        <source>Repairing the profile's database…</source>
        <translation>Repairing the profile's database…</translation>
    </message>
    <message id="CheckingDatabaseWaitMessage">
        <source>Checking your books…</source>
        <translation>Checking your books…</translation>
    </message>
    <message id="TransactionType_0">
        <source>Expense</source>
        <translation>Expense</translation>
    </message>
    <message id="TransactionType_1">
        <source>Income</source>
        <translation>Income</translation>
    </message>
    <message id="TransactionType_2">
        <source>Transfer</source>
        <translation>Transfer</translation>
    </message>
    <message id="TransactionType_3">
        <source>Asset Purchase</source>
        <translation>Asset Purchase</translation>
    </message>
    <message id="TransactionType_4">
        <source>Asset Sale</source>
        <translation>Asset Sale</translation>
    </message>
    <message id="TransactionType_5">
        <source>Borrowing</source>
        <translation>Borrowing</translation>
    </message>
    <message id="TransactionType_6">
        <source>Repayment</source>
        <translation>Repayment</translation>
    </message>
    <message id="TransactionType_7">
        <source>Opening Balance</source>
        <translation>Opening Balance</translation>
    </message>
    <message id="TransactionType_8">
        <source>Balance Adjustment</source>
        <translation>Balance Adjustment</translation>
    </message>
    <message id="JanuaryTitle">
        <source>January</source>
        <translation>January</translation>
    </message>
    <message id="FebruaryTitle">
        <source>February</source>
        <translation>February</translation>
    </message>
    <message id="MarchTitle">
        <source>March</source>
        <translation>March</translation>
    </message>
    <message id="AprilTitle">
        <source>April</source>
        <translation>April</translation>
    </message>
    <message id="MayTitle">
        <source>May</source>
        <translation>May</translation>
    </message>
    <message id="JuneTitle">
        <source>June</source>
        <translation>June</translation>
    </message>
    <message id="JulyTitle">
        <source>July</source>
        <translation>July</translation>
    </message>
    <message id="AugustTitle">
        <source>August</source>
        <translation>August</translation>
    </message>
    <message id="SeptemberTitle">
        <source>September</source>
        <translation>September</translation>
    </message>
    <message id="OctoberTitle">
        <source>October</source>
        <translation>October</translation>
    </message>
    <message id="NovemberTitle">
        <source>November</source>
        <translation>November</translation>
    </message>
    <message id="DecemberTitle">
        <source>December</source>
        <translation>December</translation>
    </message>
    <message id="JanuaryTitleShort">
        <source>Jan</source>
        <translation>Jan</translation>
    </message>
    <message id="FebruaryTitleShort">
        <source>Feb</source>
        <translation>Feb</translation>
    </message>
    <message id="MarchTitleShort">
        <source>Mar</source>
        <translation>Mar</translation>
    </message>
    <message id="AprilTitleShort">
        <source>Apr</source>
        <translation>Apr</translation>
    </message>
    <message id="MayTitleShort">
        <source>May</source>
        <translation>May</translation>
    </message>
    <message id="JuneTitleShort">
        <source>Jun</source>
        <translation>Jun</translation>
    </message>
    <message id="JulyTitleShort">
        <source>Jul</source>
        <translation>Jul</translation>
    </message>
    <message id="AugustTitleShort">
        <source>Aug</source>
        <translation>Aug</translation>
    </message>
    <message id="SeptemberTitleShort">
        <source>Sep</source>
        <translation>Sep</translation>
    </message>
    <message id="OctoberTitleShort">
        <source>Oct</source>
        <translation>Oct</translation>
    </message>
    <message id="NovemberTitleShort">
        <source>Nov</source>
        <translation>Nov</translation>
    </message>
    <message id="DecemberTitleShort">
        <source>Dec</source>
        <translation>Dec</translation>
    </message>
    <message id="ContactImproveLocalizationMessage">
        <source>I would like to help improve the translation of Dorvask into my language.</source>
        <translation>I would like to help improve the translation of Dorvask into my language.</translation>
    </message>
    <message id="ErrorLoginMessage">
        <source>The PIN is not correct.</source>
        <translation>The PIN is not correct.</translation>
    </message>
    <message id="CloseButtonTitle">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="ForgotPassword">
        <source>Forgot PIN?</source>
        <translation>Forgot PIN?</translation>
    </message>
    <message id="ForgotPasswordSuccessful">
        <source>Your PIN has been removed. You can set a new one in the profile settings.</source>
        <translation>Your PIN has been removed. You can set a new one in the profile settings.</translation>
    </message>
    <message id="ForgotMessageTransactionNotFound">
        <source>No transaction with this account, amount and date was found.</source>
        <translation>No transaction with this account, amount and date was found.</translation>
    </message>
    <message id="OkButtonTitle">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="BackButtonTitle">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="NoData">
        <source>No data</source>
        <translation>No data</translation>
    </message>
    <message id="SelectMenuItem">
        <source>Select</source>
        <translation>Select</translation>
    </message>
    <message id="BugReportDoNotSendButtonTitle">
        <source>Don't Send</source>
        <translation>Don't Send</translation>
    </message>
    <message id="BugReportSendButtonTitle">
        <source>Send Report</source>
        <translation>Send Report</translation>
    </message>
    <message id="BugReportSubject">
        <source>Dorvask error report</source>
        <translation>Dorvask error report</translation>
    </message>
    <message id="BugReportBody">
        <source>Please describe what you were doing when the error occurred.</source>
        <translation>Please describe what you were doing when the error occurred.</translation>
    </message>
    <message id="ErrorDialogTitle">
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message id="EmailNotConfiguredMessage">
        <source>No mail program is set up on this computer, so the report cannot be sent.</source>
        <translation>No mail program is set up on this computer, so the report cannot be sent.</translation>
    </message>
    <message id="MailSavedMessage">
        <source>No mail program could be started. The report was saved as %1; you can send it from your mail program.</source>
        <translation>No mail program could be started. The report was saved as %1; you can send it from your mail program.</translation>
    </message>
    <message id="HelpTipTitle">
        <source>Tip</source>
        <translation>Tip</translation>
    </message>
    <message id="NewDatabaseVersionMessage">
        <source>This profile was saved by a newer version of Dorvask. Please update the program to open it.</source>
        <translation>This profile was saved by a newer version of Dorvask. Please update the program to open it.</translation>
    </message>
    <message id="FiltrTypeDayTitle">
        <source>Day</source>
        <translation>Day</translation>
    </message>
    <message id="FiltrTypeWeekTitle">
        <source>Week</source>
        <translation>Week</translation>
    </message>
    <message id="FiltrTypeMonthTitle">
        <source>Month</source>
        <translation>Month</translation>
    </message>
    <message id="CustomPeriodTitle">
        <source>Period</source>
        <translation>Period</translation>
    </message>
    <message id="ShowPlan">
        <source>Show plan</source>
        <translation>Show plan</translation>
    </message>
    <message id="BackupDialogTitle">
        <source>Backup</source>
        <translation>Backup</translation>
    </message>
    <message id="HelpButtonTitle">
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message id="AboutButtonTitle">
        <source>About</source>
        <translation>About</translation>
    </message>
    <message id="TransactionClassTypeRegistered">
        <source>Registered</source>
        <translation>Registered</translation>
    </message>
    <message id="TransactionClassTypePlanned">
        <source>Planned</source>
        <translation>Planned</translation>
    </message>
    <message id="TransactionClassTypeAutomatic">
        <source>Automatic</source>
        <translation>Automatic</translation>
    </message>
    <message id="TransactionClassTypeImported">
        <source>Imported</source>
        <translation>Imported</translation>
    </message>
    <message id="TransactionClassTypeTemplate">
        <source>Template</source>
        <translation>Template</translation>
    </message>
    <message id="PeriodicityItem_1">
        <source>Never</source>
        <translation>Never</translation>
    </message>
    <message id="PeriodicityItem_2">
        <source>Daily</source>
        <translation>Daily</translation>
    </message>
    <message id="PeriodicityItem_3">
        <source>Weekly</source>
        <translation>Weekly</translation>
    </message>
    <message id="PeriodicityItem_4">
        <source>Monthly</source>
        <translation>Monthly</translation>
    </message>
    <message id="PeriodicityItem_5">
        <source>Yearly</source>
        <translation>Yearly</translation>
    </message>
    <message id="EmptyTitle">
        <source>None</source>
        <translation>None</translation>
    </message>
    <message id="DirectConnectInsecureAddressMessage">
        <source>The bank's address must begin with https:// so that your password is not sent unprotected.</source>
        <translation>The bank's address must begin with https:// so that your password is not sent unprotected.</translation>
    </message>
    <message id="SundayShortTitle">
        <source>Sun</source>
        <translation>Sun</translation>
    </message>
    <message id="MondayShortTitle">
        <source>Mon</source>
        <translation>Mon</translation>
    </message>
    <message id="TuesdayShortTitle">
        <source>Tue</source>
        <translation>Tue</translation>
    </message>
    <message id="WednesdayShortTitle">
        <source>Wed</source>
        <translation>Wed</translation>
    </message>
    <message id="ThursdayShortTitle">
        <source>Thu</source>
        <translation>Thu</translation>
    </message>
    <message id="FridayShortTitle">
        <source>Fri</source>
        <translation>Fri</translation>
    </message>
    <message id="SaturdayShortTitle">
        <source>Sat</source>
        <translation>Sat</translation>
    </message>
    <message id="DateItem">
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message id="DateEditDialogItemTime">
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message id="ICONMANAGER">
        <source>Icons</source>
        <translation>Icons</translation>
    </message>
    <message id="EditButtonTitle">
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message id="DoneButtonTitle">
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message id="AddButtonTitle">
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message id="SearchButtonTitle">
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message id="CancelButtonTitle">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="RetakeButtonTitle">
        <source>Retake</source>
        <translation>Retake</translation>
    </message>
    <message id="PhotoLibrarySourceTitle">
        <source>Pictures</source>
        <translation>Pictures</translation>
    </message>
    <message id="SavedPhotosAlbumSourceTitle">
        <source>Last Used Folder</source>
        <translation>Last Used Folder</translation>
    </message>
    <message id="CameraSourceTitle">
        <source>Camera</source>
        <translation>Camera</translation>
    </message>
    <message id="DeleteUsedGuideImageMessage">
        <source>This icon is still in use. Delete it anyway?</source>
        <translation>This icon is still in use. Delete it anyway?</translation>
    </message>
    <message id="DeleteGuideImageMessage">
        <source>Delete this icon?</source>
        <translation>Delete this icon?</translation>
    </message>
    <message id="NoButtonTitle">
        <source>No</source>
        <translation>No</translation>
    </message>
    <message id="YesButtonTitle">
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message id="CaptureButtonTitle">
        <source>Capture</source>
        <translation>Capture</translation>
    </message>
    <message id="USD">
        <source>US Dollar</source>
        <translation>US Dollar</translation>
    </message>
    <message id="EUR">
        <source>Euro</source>
        <translation>Euro</translation>
    </message>
    <message id="GBP">
        <source>British Pound</source>
        <translation>British Pound</translation>
    </message>
    <message id="JPY">
        <source>Japanese Yen</source>
        <translation>Japanese Yen</translation>
    </message>
    <message id="CHF">
        <source>Swiss Franc</source>
        <translation>Swiss Franc</translation>
    </message>
    <message id="CAD">
        <source>Canadian Dollar</source>
        <translation>Canadian Dollar</translation>
    </message>
    <message id="AUD">
        <source>Australian Dollar</source>
        <translation>Australian Dollar</translation>
    </message>
    <message id="NZD">
        <source>New Zealand Dollar</source>
        <translation>New Zealand Dollar</translation>
    </message>
    <message id="CNY">
        <source>Chinese Yuan</source>
        <translation>Chinese Yuan</translation>
    </message>
    <message id="HKD">
        <source>Hong Kong Dollar</source>
        <translation>Hong Kong Dollar</translation>
    </message>
    <message id="SGD">
        <source>Singapore Dollar</source>
        <translation>Singapore Dollar</translation>
    </message>
    <message id="SEK">
        <source>Swedish Krona</source>
        <translation>Swedish Krona</translation>
    </message>
    <message id="NOK">
        <source>Norwegian Krone</source>
        <translation>Norwegian Krone</translation>
    </message>
    <message id="DKK">
        <source>Danish Krone</source>
        <translation>Danish Krone</translation>
    </message>
    <message id="PLN">
        <source>Polish Zloty</source>
        <translation>Polish Zloty</translation>
    </message>
    <message id="CZK">
        <source>Czech Koruna</source>
        <translation>Czech Koruna</translation>
    </message>
    <message id="HUF">
        <source>Hungarian Forint</source>
        <translation>Hungarian Forint</translation>
    </message>
    <message id="RUB">
        <source>Russian Ruble</source>
        <translation>Russian Ruble</translation>
    </message>
    <message id="UAH">
        <source>Ukrainian Hryvnia</source>
        <translation>Ukrainian Hryvnia</translation>
    </message>
    <message id="TRY">
        <source>Turkish Lira</source>
        <translation>Turkish Lira</translation>
    </message>
    <message id="INR">
        <source>Indian Rupee</source>
        <translation>Indian Rupee</translation>
    </message>
    <message id="KRW">
        <source>South Korean Won</source>
        <translation>South Korean Won</translation>
    </message>
    <message id="BRL">
        <source>Brazilian Real</source>
        <translation>Brazilian Real</translation>
    </message>
    <message id="MXN">
        <source>Mexican Peso</source>
        <translation>Mexican Peso</translation>
    </message>
    <message id="ZAR">
        <source>South African Rand</source>
        <translation>South African Rand</translation>
    </message>
    <message id="ILS">
        <source>Israeli New Shekel</source>
        <translation>Israeli New Shekel</translation>
    </message>
    <message id="AED">
        <source>UAE Dirham</source>
        <translation>UAE Dirham</translation>
    </message>
    <message id="SAR">
        <source>Saudi Riyal</source>
        <translation>Saudi Riyal</translation>
    </message>
    <message id="THB">
        <source>Thai Baht</source>
        <translation>Thai Baht</translation>
    </message>
    <message id="IDR">
        <source>Indonesian Rupiah</source>
        <translation>Indonesian Rupiah</translation>
    </message>
    <message id="RON">
        <source>Romanian Leu</source>
        <translation>Romanian Leu</translation>
    </message>
    <message id="ClassTypeItemPersonal">
        <source>Personal</source>
        <translation>Personal</translation>
    </message>
    <message id="ClassTypeItemBusiness">
        <source>Business</source>
        <translation>Business</translation>
    </message>
    <message id="RecordingTitle">
        <source>Recording</source>
        <translation>Recording</translation>
    </message>
    <message id="StopButtonTitle">
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="FromTitle">
        <source>of</source>
        <translation>of</translation>
    </message>
    <message id="DeleteShortButtonTitle">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="LoginButtonTitle">
        <source>Log In</source>
        <translation>Log In</translation>
    </message>
    <message id="SelectAccountButtonTitle">
        <source>Select Profile</source>
        <translation>Select Profile</translation>
    </message>
    <message id="AccountPasswordPlaceholder">
        <source>PIN</source>
        <translation>PIN</translation>
    </message>
    <message id="AppSubNameTitle">
        <source>for desktop</source>
        <translation>for desktop</translation>
    </message>
    <message id="TransactionsPageTitle">
        <source>Bills</source>
        <translation>Bills</translation>
    </message>
    <message id="TransactionsListTitle">
        <source>Transactions</source>
        <translation>Transactions</translation>
    </message>
    <message id="BalancePageTitle">
        <source>Accounts</source>
        <translation>Accounts</translation>
    </message>
    <message id="BalanceAmountTitle">
        <source>Balance</source>
        <translation>Balance</translation>
    </message>
    <message id="InOutcomePageTitle">
        <source>Budget</source>
        <translation>Budget</translation>
    </message>
    <message id="ReportsPageTitle">
        <source>Reports</source>
        <translation>Reports</translation>
    </message>
    <message id="AdditionalPageTitle">
        <source>Tools</source>
        <translation>Tools</translation>
    </message>
    <message id="WaitMessage">
        <source>Please wait…</source>
        <translation>Please wait…</translation>
    </message>
    <message id="WaitViewTypeLoadDataString">
        <source>Loading data…</source>
        <translation>Loading data…</translation>
    </message>
    <message id="WaitViewTypeLoadTransactionsString">
        <source>Loading transactions…</source>
        <translation>Loading transactions…</translation>
    </message>
    <message id="WaitViewTypeCalculateBalanceString">
        <source>Calculating balances…</source>
        <translation>Calculating balances…</translation>
    </message>
    <message id="WaitViewTypeGenerateBudgetString">
        <source>Preparing the budget…</source>
        <translation>Preparing the budget…</translation>
    </message>
    <message id="WaitViewTypeGenerateReportString">
        <source>Preparing the report…</source>
        <translation>Preparing the report…</translation>
    </message>
    <message id="WaitViewTypeLoadCurrencyRateString">
        <source>Updating exchange rates…</source>
        <translation>Updating exchange rates…</translation>
    </message>
    <message id="WaitViewTypeCreateBackupString">
        <source>Creating backup…</source>
        <translation>Creating backup…</translation>
    </message>
    <message id="WaitViewTypeRestoreBackupString">
        <source>Restoring backup…</source>
        <translation>Restoring backup…</translation>
    </message>
    <message id="WaitViewTypeParseOfxString">
        <source>Reading statement…</source>
        <translation>Reading statement…</translation>
    </message>
    <message id="WaitViewTypeImportString">
        <source>Importing…</source>
        <translation>Importing…</translation>
    </message>
    <message id="WaitViewTypeSaveToBaseString">
        <source>Saving…</source>
        <translation>Saving…</translation>
    </message>
    <message id="WaitViewTypeSearchString">
        <source>Searching…</source>
        <translation>Searching…</translation>
    </message>
    <message id="WaitViewTypeExportString">
        <source>Exporting…</source>
        <translation>Exporting…</translation>
    </message>
    <message id="WaitViewTypeSyncString">
        <source>Synchronizing…</source>
        <translation>Synchronizing…</translation>
    </message>
    <message id="WaitViewTypeLoadCurrencyString">
        <source>Loading currencies…</source>
        <translation>Loading currencies…</translation>
    </message>
    <message id="WaitViewUpdateDataString">
        <source>Updating data…</source>
        <translation>Updating data…</translation>
    </message>
    <message id="QIFDateFormatType">
        <source>QIF date format</source>
        <translation>QIF date format</translation>
    </message>
    <message id="QuickenDateFormatTypeLite">
        <source>QIF style</source>
        <translation>QIF style</translation>
    </message>
    <message id="RegionalSettingsDateFormatTypeLite">
        <source>Regional</source>
        <translation>Regional</translation>
    </message>
    <message id="DescriptionCellTitle">
        <source>Description</source>
        <translation>Description</translation>
    </message>
    <message id="SaveButtonTitle">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="PayeeTitle">
        <source>Payee</source>
        <translation>Payee</translation>
    </message>
    <message id="BeginPeriodTitle">
        <source>Begin</source>
        <translation>Begin</translation>
    </message>
    <message id="EndPeriodTitle">
        <source>End</source>
        <translation>End</translation>
    </message>
    <message id="ApplyButtonTitle">
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message id="FiltrTypeYearTitle">
        <source>Year</source>
        <translation>Year</translation>
    </message>
    <message id="CategoryIncome_1">
        <source>Salary</source>
        <translation>Salary</translation>
    </message>
    <message id="CategoryIncome_2">
        <source>Bonus</source>
        <translation>Bonus</translation>
    </message>
    <message id="CategoryIncome_3">
        <source>Interest</source>
        <translation>Interest</translation>
    </message>
    <message id="CategoryIncome_4">
        <source>Gifts received</source>
        <translation>Gifts received</translation>
    </message>
    <message id="CategoryIncome_5">
        <source>Rental income</source>
        <translation>Rental income</translation>
    </message>
    <message id="CategoryIncome_6">
        <source>Investment income</source>
        <translation>Investment income</translation>
    </message>
    <message id="CategoryIncome_7">
        <source>Refunds</source>
        <translation>Refunds</translation>
    </message>
    <message id="CategoryIncome_8">
        <source>Other income</source>
        <translation>Other income</translation>
    </message>
    <message id="CategoryOutcome_1">
        <source>Food</source>
        <translation>Food</translation>
    </message>
    <message id="CategoryOutcome_1_1">
        <source>Groceries</source>
        <translation>Groceries</translation>
    </message>
    <message id="CategoryOutcome_1_2">
        <source>Restaurants</source>
        <translation>Restaurants</translation>
    </message>
    <message id="CategoryOutcome_1_3">
        <source>Coffee &amp; snacks</source>
        <translation>Coffee &amp; snacks</translation>
    </message>
    <message id="CategoryOutcome_1_4">
        <source>Lunch at work</source>
        <translation>Lunch at work</translation>
    </message>
    <message id="CategoryOutcome_1_5">
        <source>Alcohol &amp; tobacco</source>
        <translation>Alcohol &amp; tobacco</translation>
    </message>
    <message id="CategoryOutcome_2">
        <source>Car</source>
        <translation>Car</translation>
    </message>
    <message id="CategoryOutcome_2_1">
        <source>Fuel</source>
        <translation>Fuel</translation>
    </message>
    <message id="CategoryOutcome_2_2">
        <source>Repairs &amp; service</source>
        <translation>Repairs &amp; service</translation>
    </message>
    <message id="CategoryOutcome_2_3">
        <source>Parking</source>
        <translation>Parking</translation>
    </message>
    <message id="CategoryOutcome_3">
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message id="CategoryOutcome_3_1">
        <source>Rent</source>
        <translation>Rent</translation>
    </message>
    <message id="CategoryOutcome_3_2">
        <source>Furnishings</source>
        <translation>Furnishings</translation>
    </message>
    <message id="CategoryOutcome_3_3">
        <source>Repairs</source>
        <translation>Repairs</translation>
    </message>
    <message id="CategoryOutcome_3_4">
        <source>Garden</source>
        <translation>Garden</translation>
    </message>
    <message id="CategoryOutcome_4">
        <source>Utilities</source>
        <translation>Utilities</translation>
    </message>
    <message id="CategoryOutcome_4_1">
        <source>Electricity</source>
        <translation>Electricity</translation>
    </message>
    <message id="CategoryOutcome_4_2">
        <source>Water</source>
        <translation>Water</translation>
    </message>
    <message id="CategoryOutcome_4_3">
        <source>Heating</source>
        <translation>Heating</translation>
    </message>
    <message id="CategoryOutcome_4_4">
        <source>Phone &amp; internet</source>
        <translation>Phone &amp; internet</translation>
    </message>
    <message id="CategoryOutcome_5">
        <source>Insurance</source>
        <translation>Insurance</translation>
    </message>
    <message id="CategoryOutcome_6">
        <source>Health</source>
        <translation>Health</translation>
    </message>
    <message id="CategoryOutcome_6_1">
        <source>Doctor</source>
        <translation>Doctor</translation>
    </message>
    <message id="CategoryOutcome_6_2">
        <source>Pharmacy</source>
        <translation>Pharmacy</translation>
    </message>
    <message id="CategoryOutcome_7">
        <source>Shopping</source>
        <translation>Shopping</translation>
    </message>
    <message id="CategoryOutcome_7_1">
        <source>Clothing</source>
        <translation>Clothing</translation>
    </message>
    <message id="CategoryOutcome_7_2">
        <source>Shoes</source>
        <translation>Shoes</translation>
    </message>
    <message id="CategoryOutcome_7_3">
        <source>Electronics</source>
        <translation>Electronics</translation>
    </message>
    <message id="CategoryOutcome_7_4">
        <source>Household goods</source>
        <translation>Household goods</translation>
    </message>
    <message id="CategoryOutcome_8">
        <source>Education</source>
        <translation>Education</translation>
    </message>
    <message id="CategoryOutcome_8_1">
        <source>Tuition</source>
        <translation>Tuition</translation>
    </message>
    <message id="CategoryOutcome_8_2">
        <source>Books</source>
        <translation>Books</translation>
    </message>
    <message id="CategoryOutcome_8_3">
        <source>Courses</source>
        <translation>Courses</translation>
    </message>
    <message id="CategoryOutcome_9">
        <source>Leisure</source>
        <translation>Leisure</translation>
    </message>
    <message id="CategoryOutcome_9_1">
        <source>Sports</source>
        <translation>Sports</translation>
    </message>
    <message id="CategoryOutcome_9_2">
        <source>Hobbies</source>
        <translation>Hobbies</translation>
    </message>
    <message id="CategoryOutcome_9_3">
        <source>Cinema &amp; theatre</source>
        <translation>Cinema &amp; theatre</translation>
    </message>
    <message id="CategoryOutcome_9_4">
        <source>Music</source>
        <translation>Music</translation>
    </message>
    <message id="CategoryOutcome_9_5">
        <source>Games</source>
        <translation>Games</translation>
    </message>
    <message id="CategoryOutcome_9_6">
        <source>Travel</source>
        <translation>Travel</translation>
    </message>
    <message id="CategoryOutcome_9_7">
        <source>Hotels</source>
        <translation>Hotels</translation>
    </message>
    <message id="CategoryOutcome_9_8">
        <source>Books &amp; magazines</source>
        <translation>Books &amp; magazines</translation>
    </message>
    <message id="CategoryOutcome_9_9">
        <source>Pets</source>
        <translation>Pets</translation>
    </message>
    <message id="CategoryOutcome_9_10">
        <source>Events</source>
        <translation>Events</translation>
    </message>
    <message id="CategoryOutcome_10">
        <source>Family</source>
        <translation>Family</translation>
    </message>
    <message id="CategoryOutcome_10_1">
        <source>Children</source>
        <translation>Children</translation>
    </message>
    <message id="CategoryOutcome_10_2">
        <source>Childcare</source>
        <translation>Childcare</translation>
    </message>
    <message id="CategoryOutcome_10_3">
        <source>Gifts</source>
        <translation>Gifts</translation>
    </message>
    <message id="CategoryOutcome_11">
        <source>Taxes &amp; fees</source>
        <translation>Taxes &amp; fees</translation>
    </message>
    <message id="CategoryOutcome_11_1">
        <source>Taxes</source>
        <translation>Taxes</translation>
    </message>
    <message id="CategoryOutcome_11_2">
        <source>Fees</source>
        <translation>Fees</translation>
    </message>
    <message id="CategoryOutcome_12">
        <source>Finance</source>
        <translation>Finance</translation>
    </message>
    <message id="CategoryOutcome_12_1">
        <source>Loan repayment</source>
        <translation>Loan repayment</translation>
    </message>
    <message id="CategoryOutcome_12_2">
        <source>Bank charges</source>
        <translation>Bank charges</translation>
    </message>
    <message id="CategoryOutcome_13">
        <source>Other expenses</source>
        <translation>Other expenses</translation>
    </message>
    <message id="GeneralCurrencyGroupTitle">
        <source>General</source>
        <translation>General</translation>
    </message>
    <message id="ErrorEmptyGuideItem">
        <source>Please enter a name.</source>
        <translation>Please enter a name.</translation>
    </message>
    <message id="ErrorRepeatGuideItem">
        <source>An item with this name already exists.</source>
        <translation>An item with this name already exists.</translation>
    </message>
    <message id="DontSelectCurrentParentCategoryMessage">
        <source>A subcategory cannot be a parent category.</source>
        <translation>A subcategory cannot be a parent category.</translation>
    </message>
    <message id="CategoryParentNotComplite">
        <source>A subcategory must have the same type (income or expense) as its parent.</source>
        <translation>A subcategory must have the same type (income or expense) as its parent.</translation>
    </message>
    <message id="CategoryIncomeImport">
        <source>Imported income</source>
        <translation>Imported income</translation>
    </message>
    <message id="CategoryOutcomeImport">
        <source>Imported expenses</source>
        <translation>Imported expenses</translation>
    </message>
    <message id="AutoBalanceAdjasment">
        <source>Automatic balance adjustment</source>
        <translation>Automatic balance adjustment</translation>
    </message>
    <message id="ValueCellTitle">
        <source>Value</source>
        <translation>Value</translation>
    </message>
    <message id="CountCellTitle">
        <source>Count</source>
        <translation>Count</translation>
    </message>
    <message id="ProfileSettingsButtonTitle">
        <source>Settings of %1</source>
        <translation>Settings of %1</translation>
    </message>
    <message id="WindowTitleWithProfile">
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
    <message id="CurrentAccountTitle">
        <source>Profile</source>
        <translation>Profile</translation>
    </message>
    <message id="RestoreBackupDialogTitle">
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message id="SyncLabelTitle">
        <source>Sync with another device</source>
        <translation>Sync with another device</translation>
    </message>
    <message id="UseiCloudLongTitle">
        <source>Sync profiles through the cloud</source>
        <translation>Sync profiles through the cloud</translation>
    </message>
    <message id="iCloudTuneTitle">
        <source>To sync, choose a folder that a sync program such as Nextcloud, Syncthing or Dropbox keeps in step between your computers.</source>
        <translation>To sync, choose a folder that a sync program such as Nextcloud, Syncthing or Dropbox keeps in step between your computers.</translation>
    </message>
    <message id="ChooseCloudFolderButtonTitle">
        <source>Choose Folder…</source>
        <translation>Choose Folder…</translation>
    </message>
    <message id="ChangeCloudFolderButtonTitle">
        <source>Change Folder…</source>
        <translation>Change Folder…</translation>
    </message>
    <message id="CloudFolderNotAvailableText">
        <source>Cloud folder not available</source>
        <translation>Cloud folder not available</translation>
    </message>
    <message id="CloudFolderMissingMessage">
        <source>The folder “%1” does not exist.</source>
        <translation>The folder “%1” does not exist.</translation>
    </message>
    <message id="CloudFolderReadOnlyMessage">
        <source>Dorvask cannot write to the folder “%1”.</source>
        <translation>Dorvask cannot write to the folder “%1”.</translation>
    </message>
    <message id="CloudFolderOwnDataMessage">
        <source>The folder “%1” holds Dorvask’s own data. Choose the folder that your sync program keeps in step.</source>
        <translation>The folder “%1” holds Dorvask’s own data. Choose the folder that your sync program keeps in step.</translation>
    </message>
    <message id="AboutMicroBlogButtonTitle">
        <source>Micro-blog</source>
        <translation>Micro-blog</translation>
    </message>
    <message id="AboutSocialNetworkButtonTitle">
        <source>Social network</source>
        <translation>Social network</translation>
    </message>
    <message id="ChangesAlertMessage">
        <source>Enter the PIN of this profile to continue</source>
        <translation>Enter the PIN of this profile to continue</translation>
    </message>
    <message id="ProfileChangePIN">
        <source>Change PIN</source>
        <translation>Change PIN</translation>
    </message>
    <message id="AccountConfirmPasswordPlaceholder">
        <source>Repeat new PIN</source>
        <translation>Repeat new PIN</translation>
    </message>
    <message id="AccountOldPasswordPlaceholder">
        <source>Current PIN</source>
        <translation>Current PIN</translation>
    </message>
    <message id="ErrorAccountPasswordConfirmationMessage">
        <source>The PIN and its confirmation do not match.</source>
        <translation>The PIN and its confirmation do not match.</translation>
    </message>
    <message id="AccountTitle">
        <source>Profile</source>
        <translation>Profile</translation>
    </message>
    <message id="NewGuideItemDialogTitle">
        <source>New Item</source>
        <translation>New Item</translation>
    </message>
    <message id="GuideNameTitle">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="EmailButtonClick">
        <source>E-mail</source>
        <translation>E-mail</translation>
    </message>
    <message id="DeleteItemButtonTitle">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="RestoreItemButtonTitle">
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message id="ClassTypeName">
        <source>Classes</source>
        <translation>Classes</translation>
    </message>
    <message id="TransactionTypeName">
        <source>Transaction Type</source>
        <translation>Transaction Type</translation>
    </message>
    <message id="MoreControllerTitle">
        <source>More</source>
        <translation>More</translation>
    </message>
    <message id="AccountNameTitle">
        <source>Profile name</source>
        <translation>Profile name</translation>
    </message>
    <message id="AccountNamePlaceholder">
        <source>Profile name</source>
        <translation>Profile name</translation>
    </message>
    <message id="EnableRestorePassword">
        <source>Allow PIN recovery</source>
        <translation>Allow PIN recovery</translation>
    </message>
    <message id="DescriptionRestorePassword">
        <source>If you forget your PIN, you can reset it by naming the account, amount and day of one of your transactions.</source>
        <translation>If you forget your PIN, you can reset it by naming the account, amount and day of one of your transactions.</translation>
    </message>
    <message id="DeleteAccountButtonTitle">
        <source>Delete profile</source>
        <translation>Delete profile</translation>
    </message>
    <message id="DeleteAccountAlertMessage">
        <source>Enter the PIN to delete this profile</source>
        <translation>Enter the PIN to delete this profile</translation>
    </message>
    <message id="DeleteAccountiCloudAlertMessage">
        <source>The profile is also removed from the cloud on all your devices.</source>
        <translation>The profile is also removed from the cloud on all your devices.</translation>
    </message>
    <message id="ErrorEmptyAccountNameMessage">
        <source>Please enter a profile name.</source>
        <translation>Please enter a profile name.</translation>
    </message>
    <message id="ForgotText">
        <source>To reset your PIN, enter part of an account's name and the amount and day of one income or expense in it.</source>
        <translation>To reset your PIN, enter part of an account's name and the amount and day of one income or expense in it.</translation>
    </message>
    <message id="ResetPassword">
        <source>Reset PIN</source>
        <translation>Reset PIN</translation>
    </message>
    <message id="CashFlowCellName">
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message id="SumCellTitle">
        <source>Amount</source>
        <translation>Amount</translation>
    </message>
    <message id="CurrencyTitle">
        <source>Currencies</source>
        <translation>Currencies</translation>
    </message>
    <message id="NeedToUpdate">
        <source>Rates not updated yet</source>
        <translation>Rates not updated yet</translation>
    </message>
    <message id="LastUpdate">
        <source>Updated:</source>
        <translation>Updated:</translation>
    </message>
    <message id="FavoriteCurrencyGroupTitle">
        <source>Favourites</source>
        <translation>Favourites</translation>
    </message>
    <message id="OtherCurrencyGroupTitle">
        <source>Other</source>
        <translation>Other</translation>
    </message>
    <message id="AddToFavorite">
        <source>Favourite</source>
        <translation>Favourite</translation>
    </message>
    <message id="SetAsBaseCurrency">
        <source>Use as base currency</source>
        <translation>Use as base currency</translation>
    </message>
    <message id="CurrencyErrorNullRate">
        <source>Enter a rate greater than zero.</source>
        <translation>Enter a rate greater than zero.</translation>
    </message>
    <message id="ConvertorTitle">
        <source>Converter</source>
        <translation>Converter</translation>
    </message>
    <message id="OutputSumTitle">
        <source>Result</source>
        <translation>Result</translation>
    </message>
    <message id="CalculateButton">
        <source>Calculate</source>
        <translation>Calculate</translation>
    </message>
    <message id="CategoryTypeName">
        <source>Categories</source>
        <translation>Categories</translation>
    </message>
    <message id="IncomeTitle">
        <source>Income</source>
        <translation>Income</translation>
    </message>
    <message id="OutcomeTitle">
        <source>Expense</source>
        <translation>Expense</translation>
    </message>
    <message id="UnSelectMenuItem">
        <source>Unselect</source>
        <translation>Unselect</translation>
    </message>
    <message id="OpenMenuItem">
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message id="CategoryListTip">
        <source>Click a category to choose it, or to open it when it has subcategories. Right-click a category to select, open or edit it.</source>
        <translation>Click a category to choose it, or to open it when it has subcategories. Right-click a category to select, open or edit it.</translation>
    </message>
    <message id="NoInternetConnection">
        <source>No Internet connection. Please check your network and try again.</source>
        <translation>No Internet connection. Please check your network and try again.</translation>
    </message>
    <message id="DirectConnectUpdateDataMessage">
        <source>New transactions were downloaded from your bank.</source>
        <translation>New transactions were downloaded from your bank.</translation>
    </message>
    <message id="DirectConnectNoUpdateDataMessage">
        <source>There are no new transactions from your bank.</source>
        <translation>There are no new transactions from your bank.</translation>
    </message>
    <message id="Wallet">
        <source>Wallet</source>
        <translation>Wallet</translation>
    </message>
    <message id="ErrorBankPasswordKeychainMessage">
        <source>The bank password could not be stored in the keychain. Nothing was changed; please make sure your keyring is unlocked and try again.</source>
        <translation>The bank password could not be stored in the keychain. Nothing was changed; please make sure your keyring is unlocked and try again.</translation>
    </message>
    <message id="AutoTransactionDescription">
        <source>Automatic transaction</source>
        <translation>Automatic transaction</translation>
    </message>
    <message id="ClassTypeErrorMessage">
        <source>Choose a class for the transaction.</source>
        <translation>Choose a class for the transaction.</translation>
    </message>
    <message id="TransactionErrorCashFlowText">
        <source>Choose an account.</source>
        <translation>Choose an account.</translation>
    </message>
    <message id="TransactionErrorSecondCashFlowText">
        <source>Choose the account to transfer to.</source>
        <translation>Choose the account to transfer to.</translation>
    </message>
    <message id="TransactionErrorAssetsText">
        <source>Choose an asset account.</source>
        <translation>Choose an asset account.</translation>
    </message>
    <message id="TransactionErrorLiabilitiesText">
        <source>Choose a liability account.</source>
        <translation>Choose a liability account.</translation>
    </message>
    <message id="ParentCategoryUseError">
        <source>This category has subcategories. Choose one of its subcategories.</source>
        <translation>This category has subcategories. Choose one of its subcategories.</translation>
    </message>
    <message id="ErrorValidationTransactionTypeAndCategory">
        <source>The category does not fit the kind of transaction: choose an income category for income and an expense category for expenses.</source>
        <translation>The category does not fit the kind of transaction: choose an income category for income and an expense category for expenses.</translation>
    </message>
    <message id="NotCategory">
        <source>No category</source>
        <translation>No category</translation>
    </message>
    <message id="CreditCardSumCellTitle">
        <source>Balance owed</source>
        <translation>Balance owed</translation>
    </message>
    <message id="IsClearedCellTitle">
        <source>Cleared</source>
        <translation>Cleared</translation>
    </message>
    <message id="AvailableBalanceCellTitle">
        <source>Available</source>
        <translation>Available</translation>
    </message>
    <message id="BalanceTransHeaderObject">
        <source>Transaction</source>
        <translation>Transaction</translation>
    </message>
    <message id="LastImportedHeaderTitle">
        <source>Last import</source>
        <translation>Last import</translation>
    </message>
    <message id="DuplicatesHeaderTitle">
        <source>Possible duplicates</source>
        <translation>Possible duplicates</translation>
    </message>
    <message id="AssetsTitle">
        <source>Assets</source>
        <translation>Assets</translation>
    </message>
    <message id="LiabilitiesTitle">
        <source>Liabilities</source>
        <translation>Liabilities</translation>
    </message>
    <message id="FiltrTypeAllTitle">
        <source>All</source>
        <translation>All</translation>
    </message>
    <message id="BalanceTotalTitle">
        <source>Net worth</source>
        <translation>Net worth</translation>
    </message>
    <message id="BalanceCategoryCashFlow">
        <source>Cash and bank</source>
        <translation>Cash and bank</translation>
    </message>
    <message id="BalanceCategoryCreditCard">
        <source>Credit cards</source>
        <translation>Credit cards</translation>
    </message>
    <message id="BalanceCategoryOtherTotalAssets">
        <source>Other assets</source>
        <translation>Other assets</translation>
    </message>
    <message id="BalanceCategoryOtherLiabilities">
        <source>Other liabilities</source>
        <translation>Other liabilities</translation>
    </message>
    <message id="SendByEmail">
        <source>Send by Email</source>
        <translation>Send by Email</translation>
    </message>
    <message id="SaveImageTitle">
        <source>Save to Pictures</source>
        <translation>Save to Pictures</translation>
    </message>
    <message id="ResultNoErrorTitle">
        <source>Saved</source>
        <translation>Saved</translation>
    </message>
    <message id="ResultErrorTitle">
        <source>That did not work</source>
        <translation>That did not work</translation>
    </message>
    <message id="OpenDocumentButtonTitle">
        <source>Open Document</source>
        <translation>Open Document</translation>
    </message>
    <message id="BalanceSectionHelp_1">
        <source>Cash accounts: wallets, current and savings accounts you pay from.</source>
        <translation>Cash accounts: wallets, current and savings accounts you pay from.</translation>
    </message>
    <message id="BalanceSectionHelp_5">
        <source>Credit cards: the available credit is the limit minus what you owe.</source>
        <translation>Credit cards: the available credit is the limit minus what you owe.</translation>
    </message>
    <message id="BalanceSectionHelp_3">
        <source>Other assets: property, cars, investments and money owed to you.</source>
        <translation>Other assets: property, cars, investments and money owed to you.</translation>
    </message>
    <message id="BalanceSectionHelp_4">
        <source>Other liabilities: loans, mortgages and other debts.</source>
        <translation>Other liabilities: loans, mortgages and other debts.</translation>
    </message>
    <message id="FlowTypeDialogTitle">
        <source>Flow type</source>
        <translation>Flow type</translation>
    </message>
    <message id="FlowTypeInDialogItem">
        <source>Income</source>
        <translation>Income</translation>
    </message>
    <message id="FlowTypeOutDialogItem">
        <source>Expense</source>
        <translation>Expense</translation>
    </message>
    <message id="FlowTypeBothTitle">
        <source>Income and expense</source>
        <translation>Income and expense</translation>
    </message>
    <message id="FlowTypeInTitle">
        <source>Income</source>
        <translation>Income</translation>
    </message>
    <message id="FlowTypeOutTitle">
        <source>Expense</source>
        <translation>Expense</translation>
    </message>
    <message id="DefaultCashFlowTitle">
        <source>Default account</source>
        <translation>Default account</translation>
    </message>
    <message id="ParentCategoryTitle">
        <source>Parent category</source>
        <translation>Parent category</translation>
    </message>
    <message id="SubCategoryNotComplite">
        <source>Some subcategories have a different flow type. Give them this category's flow type?</source>
        <translation>Some subcategories have a different flow type. Give them this category's flow type?</translation>
    </message>
    <message id="DeleteAllPlanButtonTitle">
        <source>Delete all</source>
        <translation>Delete all</translation>
    </message>
    <message id="DeleteCurrentPlanButtonTitle">
        <source>Delete only this one</source>
        <translation>Delete only this one</translation>
    </message>
    <message id="DirectConnectBankTitle">
        <source>Bank connection</source>
        <translation>Bank connection</translation>
    </message>
    <message id="BalanceLinksText">
        <source>Links</source>
        <translation>Links</translation>
    </message>
    <message id="UseReconcileTitle">
        <source>Reconcile transactions</source>
        <translation>Reconcile transactions</translation>
    </message>
    <message id="CreditCardLimitCellTitle">
        <source>Credit limit</source>
        <translation>Credit limit</translation>
    </message>
    <message id="PeriodicityTitle">
        <source>Repeat</source>
        <translation>Repeat</translation>
    </message>
    <message id="WebPageTooLargeMessage">
        <source>The page is too large to show here.</source>
        <translation>The page is too large to show here.</translation>
    </message>
    <message id="InOutcomePeriodBeginTitle">
        <source>Begin date</source>
        <translation>Begin date</translation>
    </message>
    <message id="InOutcomePeriodEndTitle">
        <source>End date</source>
        <translation>End date</translation>
    </message>
    <message id="ChangeBalanceMessageAssets">
        <source>Should this purchase also change the value of the asset account?</source>
        <translation>Should this purchase also change the value of the asset account?</translation>
    </message>
    <message id="ChangeBalanceMessageLiabilities">
        <source>Should this loan also change the balance of the liability account?</source>
        <translation>Should this loan also change the balance of the liability account?</translation>
    </message>
    <message id="TransactionErrorAssetsCurrencyText">
        <source>The asset account must have the same currency as the account.</source>
        <translation>The asset account must have the same currency as the account.</translation>
    </message>
    <message id="TransactionErrorLiabilitiesCurrencyText">
        <source>The liability account must have the same currency as the account.</source>
        <translation>The liability account must have the same currency as the account.</translation>
    </message>
    <message id="AssetsCellName">
        <source>Asset</source>
        <translation>Asset</translation>
    </message>
    <message id="LiabilitiesCellName">
        <source>Liability</source>
        <translation>Liability</translation>
    </message>
    <message id="SecondCachFlowCellName">
        <source>To account</source>
        <translation>To account</translation>
    </message>
    <message id="SecondSumCellTitle">
        <source>Amount received</source>
        <translation>Amount received</translation>
    </message>
    <message id="InterestTitle">
        <source>Interest</source>
        <translation>Interest</translation>
    </message>
    <message id="PrincipalTitle">
        <source>Principal</source>
        <translation>Principal</translation>
    </message>
    <message id="ExtraPaymentTitle">
        <source>Extra payment</source>
        <translation>Extra payment</translation>
    </message>
    <message id="CheckNumberCellTitle">
        <source>Cheque number</source>
        <translation>Cheque number</translation>
    </message>
    <message id="PaidTitle">
        <source>Paid</source>
        <translation>Paid</translation>
    </message>
    <message id="BillPayButtonTitle">
        <source>Mark as paid</source>
        <translation>Mark as paid</translation>
    </message>
    <message id="BillUnpayButtonTitle">
        <source>Mark as not paid</source>
        <translation>Mark as not paid</translation>
    </message>
    <message id="PeriodicityCellTitle">
        <source>Repeat</source>
        <translation>Repeat</translation>
    </message>
    <message id="TransactionClassTypeCellName">
        <source>Transaction</source>
        <translation>Transaction</translation>
    </message>
    <message id="ImagesSectionTitle">
        <source>Pictures</source>
        <translation>Pictures</translation>
    </message>
    <message id="SoundsSectionTitle">
        <source>Voice notes</source>
        <translation>Voice notes</translation>
    </message>
    <message id="Today">
        <source>Today</source>
        <translation>Today</translation>
    </message>
    <message id="DuesoonTitle">
        <source>Due soon</source>
        <translation>Due soon</translation>
    </message>
    <message id="OverdueTitle">
        <source>Overdue</source>
        <translation>Overdue</translation>
    </message>
    <message id="ReportItemOutcome">
        <source>Expense</source>
        <translation>Expense</translation>
    </message>
    <message id="NotFoundMessage">
        <source>No transactions found</source>
        <translation>No transactions found</translation>
    </message>
    <message id="DirectConnectTitle">
        <source>Direct Connect</source>
        <translation>Direct Connect</translation>
    </message>
    <message id="DirectConnectOfferMessage">
        <source>None of your accounts downloads from its bank yet. Set up a direct connection to update your accounts with one click.</source>
        <translation>None of your accounts downloads from its bank yet. Set up a direct connection to update your accounts with one click.</translation>
    </message>
    <message id="SetupTitle">
        <source>Set Up</source>
        <translation>Set Up</translation>
    </message>
    <message id="DirectConnectShortDownloadMessage">
        <source>Downloading from your banks…</source>
        <translation>Downloading from your banks…</translation>
    </message>
    <message id="ShowTransactionsButtonTitle">
        <source>Show transactions</source>
        <translation>Show transactions</translation>
    </message>
    <message id="IgnoreButtonTitle">
        <source>Ignore</source>
        <translation>Ignore</translation>
    </message>
    <message id="CreateAdjustmentTitle">
        <source>Create adjustment</source>
        <translation>Create adjustment</translation>
    </message>
    <message id="ShowDuplicatesButtonTitle">
        <source>Show duplicates</source>
        <translation>Show duplicates</translation>
    </message>
    <message id="LoadedBalanceTitle">
        <source>Bank balance</source>
        <translation>Bank balance</translation>
    </message>
    <message id="CurrentBalalnceTitle">
        <source>Current balance</source>
        <translation>Current balance</translation>
    </message>
    <message id="AccountLastUpdateTitle">
        <source>Last update</source>
        <translation>Last update</translation>
    </message>
    <message id="NoUpdatesButtonTitle">
        <source>Never updated</source>
        <translation>Never updated</translation>
    </message>
    <message id="NotPayee">
        <source>No payee</source>
        <translation>No payee</translation>
    </message>
    <message id="NotClassType">
        <source>No class</source>
        <translation>No class</translation>
    </message>
    <message id="OtherTitle">
        <source>Other</source>
        <translation>Other</translation>
    </message>
    <message id="BalanceCategoryOtherAssets">
        <source>Other assets</source>
        <translation>Other assets</translation>
    </message>
    <message id="FactTitle">
        <source>Actual</source>
        <translation>Actual</translation>
    </message>
    <message id="PlanTitle">
        <source>Plan</source>
        <translation>Plan</translation>
    </message>
    <message id="ReportDetailLabel">
        <source>Click for details</source>
        <translation>Click for details</translation>
    </message>
    <message id="ReportFiltrTitle">
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message id="ReportListLabelTitle">
        <source>Reports</source>
        <translation>Reports</translation>
    </message>
    <message id="ReportTypeAllTransactionsName">
        <source>Transactions</source>
        <translation>Transactions</translation>
    </message>
    <message id="ReportTypeBalanceName">
        <source>Balance</source>
        <translation>Balance</translation>
    </message>
    <message id="ReportTypePlanFactInOutcomeName">
        <source>Plan vs. actual</source>
        <translation>Plan vs. actual</translation>
    </message>
    <message id="ReportTypeBudgetName">
        <source>Budget cash flow</source>
        <translation>Budget cash flow</translation>
    </message>
    <message id="ReportTypeCashFlowHTMLName">
        <source>Cash flow table</source>
        <translation>Cash flow table</translation>
    </message>
    <message id="BalanceReportTypeAssetCashFlow">
        <source>Asset cash flow</source>
        <translation>Asset cash flow</translation>
    </message>
    <message id="FutureBalanceReportTitle">
        <source>Future balance</source>
        <translation>Future balance</translation>
    </message>
    <message id="MergeDataTitle">
        <source>Merged</source>
        <translation>Merged</translation>
    </message>
    <message id="PrintPieChartReportTitle">
        <source>Print</source>
        <translation>Print</translation>
    </message>
    <message id="ReplaceAccountMessageWithProfilesNameiCloudOn">
        <source>The profile “%1” will be replaced by this backup, here and in the shared folder, so the other devices of this account get it too (this computer: %2). Continue?</source>
        <translation>The profile “%1” will be replaced by this backup, here and in the shared folder, so the other devices of this account get it too (this computer: %2). Continue?</translation>
    </message>
    <message id="ReplaceAccountMessageWithProfilesName">
        <source>The profile “%1” will be replaced by this backup. Continue?</source>
        <translation>The profile “%1” will be replaced by this backup. Continue?</translation>
    </message>
    <message id="ReplaceSelectProfileWithProfile">
        <source>The profile “%1” will be restored from this backup. Continue?</source>
        <translation>The profile “%1” will be restored from this backup. Continue?</translation>
    </message>
    <message id="RestoreBackupIncompleteMessage">
        <source>This backup file is incomplete or damaged, so it cannot be restored. Your profile has not been changed.</source>
        <translation>This backup file is incomplete or damaged, so it cannot be restored. Your profile has not been changed.</translation>
    </message>
    <message id="RestoreBackupCannotUnpackMessage">
        <source>The backup could not be unpacked: the disk may be full, or the documents folder cannot be written. Your profile has not been changed.</source>
        <translation>The backup could not be unpacked: the disk may be full, or the documents folder cannot be written. Your profile has not been changed.</translation>
    </message>
    <message id="RestoreRepairedBackupQuestion">
        <source>The database in this backup is damaged. %1 entries could be read and would be restored; these could not be read and would be missing: %2. Restore what could be read? If you answer No, your profile stays as it is.</source>
        <translation>The database in this backup is damaged. %1 entries could be read and would be restored; these could not be read and would be missing: %2. Restore what could be read? If you answer No, your profile stays as it is.</translation>
    </message>
    <message id="RestoreRepairedBackupAllReadQuestion">
        <source>The database in this backup was damaged and had to be rebuilt; all %1 of its entries could be read. Restore it? If you answer No, your profile stays as it is.</source>
        <translation>The database in this backup was damaged and had to be rebuilt; all %1 of its entries could be read. Restore it? If you answer No, your profile stays as it is.</translation>
    </message>
    <message id="RestoreDamagedBackupRefusedMessage">
        <source>The database in this backup is damaged, so it was not restored. Your profile has not been changed.</source>
        <translation>The database in this backup is damaged, so it was not restored. Your profile has not been changed.</translation>
    </message>
    <message id="AutoBackupLabel">
        <source>automatic</source>
        <translation>automatic</translation>
    </message>
    <message id="BackupCreationSuccess">
        <source>The backup was created.</source>
        <translation>The backup was created.</translation>
    </message>
    <message id="iTunesImportHelpText">
        <source>Backups are files ending in .back in the Dorvask documents folder. “Show in folder” opens that folder in your file manager: copy a backup from there to another computer or a safe place to keep it, or copy a backup file into it to see it in this list and restore it.</source>
        <translation>Backups are files ending in .back in the Dorvask documents folder. “Show in folder” opens that folder in your file manager: copy a backup from there to another computer or a safe place to keep it, or copy a backup file into it to see it in this list and restore it.</translation>
    </message>
    <message id="BackupNoFreeSpaceExceptionName">
        <source>Not enough free space</source>
        <translation>Not enough free space</translation>
    </message>
    <message id="BackupNoFreeSpaceExceptionMessage">
        <source>A backup needs free space of twice the profile's size. Free some space and try again.</source>
        <translation>A backup needs free space of twice the profile's size. Free some space and try again.</translation>
    </message>
    <message id="CreateBackupAlertMessage">
        <source>Create a backup of</source>
        <translation>Create a backup of</translation>
    </message>
    <message id="NewBackupButtonTitle">
        <source>New backup</source>
        <translation>New backup</translation>
    </message>
    <message id="CreateBackupButtonTitle">
        <source>Create</source>
        <translation>Create</translation>
    </message>
    <message id="RestoreBackupButtonTitle">
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message id="DeleteBackupMessage">
        <source>Delete the backup</source>
        <translation>Delete the backup</translation>
    </message>
    <message id="iTunesButtonTitle">
        <source>Show in folder</source>
        <translation>Show in folder</translation>
    </message>
    <message id="SyncErrorTitle">
        <source>Synchronisation failed</source>
        <translation>Synchronisation failed</translation>
    </message>
    <message id="OldVersionSyncDevice">
        <source>The other computer runs another version of Dorvask. Update both to the same version and try again.</source>
        <translation>The other computer runs another version of Dorvask. Update both to the same version and try again.</translation>
    </message>
    <message id="SyncSuccess">
        <source>Synchronisation complete</source>
        <translation>Synchronisation complete</translation>
    </message>
    <message id="SyncCloseProfile">
        <source>The profile is opened again with the synchronised data.</source>
        <translation>The profile is opened again with the synchronised data.</translation>
    </message>
    <message id="FirstSyncQuestionTitle">
        <source>“%1” on this computer and “%2” on %3 were never synchronised with each other.</source>
        <translation>“%1” on this computer and “%2” on %3 were never synchronised with each other.</translation>
    </message>
    <message id="SyncMerge">
        <source>Merge</source>
        <translation>Merge</translation>
    </message>
    <message id="SyncReplace">
        <source>Replace “%1” with “%2” (a backup is made first)</source>
        <translation>Replace “%1” with “%2” (a backup is made first)</translation>
    </message>
    <message id="SyncArchiveTitle">
        <source>Preparing data</source>
        <translation>Preparing data</translation>
    </message>
    <message id="SyncSendTitle">
        <source>Sending</source>
        <translation>Sending</translation>
    </message>
    <message id="SyncReceiveTitle">
        <source>Receiving</source>
        <translation>Receiving</translation>
    </message>
    <message id="SyncUnarchiveTitle">
        <source>Merging data</source>
        <translation>Merging data</translation>
    </message>
    <message id="SyncHelpText">
        <source>Open this screen on the other computer too. Both must be on the same local network. Pick the other computer in the list, or type its address as host:port, and check that both screens show the same code.</source>
        <translation>Open this screen on the other computer too. Both must be on the same local network. Pick the other computer in the list, or type its address as host:port, and check that both screens show the same code.</translation>
    </message>
    <message id="SearchType">
        <source>Search for computers</source>
        <translation>Search for computers</translation>
    </message>
    <message id="PeerPickerTitle">
        <source>Computers nearby</source>
        <translation>Computers nearby</translation>
    </message>
    <message id="PeerPickerAddressPlaceholder">
        <source>host:port</source>
        <translation>host:port</translation>
    </message>
    <message id="PeerPickerConnect">
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message id="PeerPickerAccept">
        <source>%1 asks to synchronise with this computer. Accept?</source>
        <translation>%1 asks to synchronise with this computer. Accept?</translation>
    </message>
    <message id="PeerPickerCodeTitle">
        <source>Does the other computer show the code %1?</source>
        <translation>Does the other computer show the code %1?</translation>
    </message>
    <message id="FirstSyncQuestionMessage">
        <source>Merge puts the data of both profiles together on both computers. Replace makes “%1” a copy of “%2”; a backup of “%1” is made first. Cancel ends the synchronisation on both computers.</source>
        <translation>Merge puts the data of both profiles together on both computers. Replace makes “%1” a copy of “%2”; a backup of “%1” is made first. Cancel ends the synchronisation on both computers.</translation>
    </message>
    <message id="SyncThisProfile">
        <source>this profile</source>
        <translation>this profile</translation>
    </message>
    <message id="SyncOtherProfile">
        <source>the other computer's profile</source>
        <translation>the other computer's profile</translation>
    </message>
    <message id="SyncOtherComputer">
        <source>the other computer</source>
        <translation>the other computer</translation>
    </message>
    <message id="PeerPickerOwnAddress">
        <source>The other computer can connect to this one at %1</source>
        <translation>The other computer can connect to this one at %1</translation>
    </message>
    <message id="SyncFailedMessage">
        <source>The synchronisation stopped because of an error on this computer.</source>
        <translation>The synchronisation stopped because of an error on this computer.</translation>
    </message>
    <message id="SyncFailedByPeerMessage">
        <source>The synchronisation stopped because of an error on the other computer.</source>
        <translation>The synchronisation stopped because of an error on the other computer.</translation>
    </message>
    <message id="SyncCancelledMessage">
        <source>You cancelled the synchronisation. Nothing was changed on either computer.</source>
        <translation>You cancelled the synchronisation. Nothing was changed on either computer.</translation>
    </message>
    <message id="SyncCancelledByPeerMessage">
        <source>The synchronisation was cancelled on the other computer. Nothing was changed on either computer.</source>
        <translation>The synchronisation was cancelled on the other computer. Nothing was changed on either computer.</translation>
    </message>
    <message id="SyncCodeRefusedMessage">
        <source>You said the codes differ, so the connection was closed. Nothing was changed.</source>
        <translation>You said the codes differ, so the connection was closed. Nothing was changed.</translation>
    </message>
    <message id="SyncCodeRefusedByPeerMessage">
        <source>The other computer said the codes differ, so the connection was closed. Nothing was changed.</source>
        <translation>The other computer said the codes differ, so the connection was closed. Nothing was changed.</translation>
    </message>
    <message id="SyncDeclinedByPeerMessage">
        <source>The other computer did not accept the connection. Nothing was changed.</source>
        <translation>The other computer did not accept the connection. Nothing was changed.</translation>
    </message>
    <message id="SyncConnectionLostMessage">
        <source>The connection to the other computer was lost. Nothing was changed.</source>
        <translation>The connection to the other computer was lost. Nothing was changed.</translation>
    </message>
    <message id="PeerPickerWaitingForAccept">
        <source>Waiting for %1 to accept…</source>
        <translation>Waiting for %1 to accept…</translation>
    </message>
    <message id="SyncPeerSilentMessage">
        <source>The other computer stopped answering. Nothing was changed here.</source>
        <translation>The other computer stopped answering. Nothing was changed here.</translation>
    </message>
    <message id="SyncIncompleteMessage">
        <source>Not everything the other computer sent arrived, so nothing was changed. Please synchronise again.</source>
        <translation>Not everything the other computer sent arrived, so nothing was changed. Please synchronise again.</translation>
    </message>
    <message id="SyncIncompleteByPeerMessage">
        <source>Not everything this computer sent arrived on the other computer, so nothing was changed there. Please synchronise again.</source>
        <translation>Not everything this computer sent arrived on the other computer, so nothing was changed there. Please synchronise again.</translation>
    </message>
    <message id="SyncNotStoredMessage">
        <source>The changes of the other computer could not all be stored, so nothing was changed here.</source>
        <translation>The changes of the other computer could not all be stored, so nothing was changed here.</translation>
    </message>
    <message id="SyncNotStoredByPeerMessage">
        <source>The other computer could not store all changes of this one, so nothing was changed there.</source>
        <translation>The other computer could not store all changes of this one, so nothing was changed there.</translation>
    </message>
    <message id="SyncLostAfterMergeMessage">
        <source>The connection to the other computer was lost after this computer had taken its changes. Please synchronise again so that the other computer takes the changes of this one.</source>
        <translation>The connection to the other computer was lost after this computer had taken its changes. Please synchronise again so that the other computer takes the changes of this one.</translation>
    </message>
    <message id="SyncNoAnswerMessage">
        <source>The other computer did not answer. Check its address and that its synchronisation screen is open.</source>
        <translation>The other computer did not answer. Check its address and that its synchronisation screen is open.</translation>
    </message>
    <message id="SyncBackupFailedMessage">
        <source>No backup of this profile could be made, so nothing was changed.</source>
        <translation>No backup of this profile could be made, so nothing was changed.</translation>
    </message>
    <message id="SyncBackupFailedByPeerMessage">
        <source>The other computer could not back up its profile, so nothing was changed.</source>
        <translation>The other computer could not back up its profile, so nothing was changed.</translation>
    </message>
    <message id="UpdateVersionMessage">
        <source>Changes from a newer version of Dorvask are waiting. Update Dorvask on this computer to receive them.</source>
        <translation>Changes from a newer version of Dorvask are waiting. Update Dorvask on this computer to receive them.</translation>
    </message>
    <message id="HelpiPadLink">
        <source></source>
        <translation></translation>
    </message>
    <message id="WhatsNew">
        <source>This version brings the tools tab with the about page, the choice of the interface language and the pages for the program on your other devices.</source>
        <translation>This version brings the tools tab with the about page, the choice of the interface language and the pages for the program on your other devices.</translation>
    </message>
    <message id="GetDorvaskTitle">
        <source>Get Dorvask</source>
        <translation>Get Dorvask</translation>
    </message>
    <message id="GetDorvaskSubTitle">
        <source>for all your devices</source>
        <translation>for all your devices</translation>
    </message>
    <message id="GetDorvaskGetLinkTitle">
        <source>Get the link</source>
        <translation>Get the link</translation>
    </message>
    <message id="GetDorvaskDownloadedTitle">
        <source>You have it</source>
        <translation>You have it</translation>
    </message>
    <message id="GetDorvaskMailBody">
        <source>Dorvask for %1: open this link on your %2 to get it.</source>
        <translation>Dorvask for %1: open this link on your %2 to get it.</translation>
    </message>
    <message id="GetDorvaskMailTitle">
        <source>Dorvask for %1 – the link for your %2</source>
        <translation>Dorvask for %1 – the link for your %2</translation>
    </message>
    <message id="OfxTitle">
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message id="OfxSkipButtonTitle">
        <source>Skip</source>
        <translation>Skip</translation>
    </message>
    <message id="ExportPageTitle">
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message id="CopyrightText">
        <source>© Dorvask developers</source>
        <translation>© Dorvask developers</translation>
    </message>
    <message id="WhatsNewButtonTitle">
        <source>What's new</source>
        <translation>What's new</translation>
    </message>
    <message id="HelpGuideButtonTitle">
        <source>Help guide</source>
        <translation>Help guide</translation>
    </message>
    <message id="FeedbackButtonTitle">
        <source>Feedback and support</source>
        <translation>Feedback and support</translation>
    </message>
    <message id="OtherAppsTitleiPad">
        <source>Dorvask on the web</source>
        <translation>Dorvask on the web</translation>
    </message>
    <message id="LanguageChangeTitle">
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message id="LanguageTitle">
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message id="ContactImproveLocalizationTitle">
        <source>Help us improve the translation</source>
        <translation>Help us improve the translation</translation>
    </message>
    <message id="ReviewPrompterText">
        <source>Do you like Dorvask? Please take a moment to rate it. Thank you for your support!</source>
        <translation>Do you like Dorvask? Please take a moment to rate it. Thank you for your support!</translation>
    </message>
    <message id="ReviewPrompterRateButtonTitle">
        <source>Rate Dorvask</source>
        <translation>Rate Dorvask</translation>
    </message>
    <message id="ReviewPrompterLaterButtonTitle">
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message id="WhatsNewVersionTitle">
        <source>What's new in version</source>
        <translation>What's new in version</translation>
    </message>
    <message id="LikeUpdateTitle">
        <source>Do you like this update?</source>
        <translation>Do you like this update?</translation>
    </message>
    <message id="iCloudForDorvaskTitle">
        <source>Dorvask in the cloud</source>
        <translation>Dorvask in the cloud</translation>
    </message>
    <message id="iCloudFirstRunText">
        <source>Keep your profiles in a cloud folder and have them on every computer you use.</source>
        <translation>Keep your profiles in a cloud folder and have them on every computer you use.</translation>
    </message>
    <message id="UseiCloudTitle">
        <source>Use the cloud</source>
        <translation>Use the cloud</translation>
    </message>
    <message id="SeveralTitle">
        <source>Several</source>
        <translation>Several</translation>
    </message>
    <message id="ReportGroup">
        <source>Grouping</source>
        <translation>Grouping</translation>
    </message>
    <message id="ReportTransactionClearedCellName">
        <source>Cleared state</source>
        <translation>Cleared state</translation>
    </message>
    <message id="ReportTransactionClearedOffName">
        <source>Not cleared</source>
        <translation>Not cleared</translation>
    </message>
    <message id="InOutcomeTotalTitle">
        <source>Total</source>
        <translation>Total</translation>
    </message>
    <message id="OfxDuplicateTitle">
        <source>Possible duplicate</source>
        <translation>Possible duplicate</translation>
    </message>
    <message id="NotSelectTransactionForImport">
        <source>Choose at least one transaction to import.</source>
        <translation>Choose at least one transaction to import.</translation>
    </message>
    <message id="OfxFileUnreadableMessage">
        <source>The statement file could not be read.</source>
        <translation>The statement file could not be read.</translation>
    </message>
    <message id="OfxFileNotStatementMessage">
        <source>This file holds no bank or credit card statement.</source>
        <translation>This file holds no bank or credit card statement.</translation>
    </message>
    <message id="OfxFileBankErrorMessage">
        <source>The bank reported error %1: %2</source>
        <translation>The bank reported error %1: %2</translation>
    </message>
    <message id="OfxFileSeveralStatementsMessage">
        <source>This file holds several statements that cannot be told apart.</source>
        <translation>This file holds several statements that cannot be told apart.</translation>
    </message>
    <message id="OfxFileCharsetMessage">
        <source>The statement file is written in a character set that cannot be read.</source>
        <translation>The statement file is written in a character set that cannot be read.</translation>
    </message>
    <message id="OfxFileDamagedMessage">
        <source>The statement file is damaged or incomplete.</source>
        <translation>The statement file is damaged or incomplete.</translation>
    </message>
    <message id="OfxFileOverlongTagMessage">
        <source>The statement file is damaged: it holds a tag that is far too long.</source>
        <translation>The statement file is damaged: it holds a tag that is far too long.</translation>
    </message>
    <message id="OfxFileBadAmountMessage">
        <source>The statement file is damaged: the amount of transaction %1 cannot be read.</source>
        <translation>The statement file is damaged: the amount of transaction %1 cannot be read.</translation>
    </message>
    <message id="OfxFileUndatedRowMessage">
        <source>The statement file is damaged: transaction %1 has no date.</source>
        <translation>The statement file is damaged: transaction %1 has no date.</translation>
    </message>
    <message id="OfxFileBadBalanceMessage">
        <source>The statement file is damaged: its balance cannot be read.</source>
        <translation>The statement file is damaged: its balance cannot be read.</translation>
    </message>
    <message id="OfxFileNoAccountMessage">
        <source>This statement names no account number.</source>
        <translation>This statement names no account number.</translation>
    </message>
    <message id="OfxFileNoTransactionListMessage">
        <source>This statement holds no transaction list.</source>
        <translation>This statement holds no transaction list.</translation>
    </message>
    <message id="OfxFileBalancesOnlyMessage">
        <source>This statement holds balances only, no transactions.</source>
        <translation>This statement holds balances only, no transactions.</translation>
    </message>
    <message id="OfxFileUnknownRowsMessage">
        <source>The statement file is damaged: its transactions cannot be read.</source>
        <translation>The statement file is damaged: its transactions cannot be read.</translation>
    </message>
    <message id="iCloudSettingsOffTitle">
        <source>The cloud is off</source>
        <translation>The cloud is off</translation>
    </message>
    <message id="iCloudSettingsOffMessage">
        <source>The cloud was switched off for the profiles on %1. What should happen to the profiles on this computer?</source>
        <translation>The cloud was switched off for the profiles on %1. What should happen to the profiles on this computer?</translation>
    </message>
    <message id="iCloudSettingsOffContinueButtonTitle">
        <source>Keep using the cloud</source>
        <translation>Keep using the cloud</translation>
    </message>
    <message id="iCloudSettingsOffKeepButtonTitle">
        <source>Keep the profiles on %1</source>
        <translation>Keep the profiles on %1</translation>
    </message>
    <message id="iCloudSettingsOffDeleteButtonTitle">
        <source>Delete the profiles from %1</source>
        <translation>Delete the profiles from %1</translation>
    </message>
    <message id="ErrorDownloadingiCloudData">
        <source>Some cloud data could not be read</source>
        <translation>Some cloud data could not be read</translation>
    </message>
    <message id="DownloadingiCloudData">
        <source>Loading data from the cloud…</source>
        <translation>Loading data from the cloud…</translation>
    </message>
    <message id="CloudFolderNotAvailable">
        <source>cloud folder not available</source>
        <translation>cloud folder not available</translation>
    </message>
    <message id="CloudFolderWriteErrorText">
        <source>Cannot write to the cloud folder: %1</source>
        <translation>Cannot write to the cloud folder: %1</translation>
    </message>
    <message id="CloudReceivingText">
        <source>Receiving %1 changes…</source>
        <translation>Receiving %1 changes…</translation>
    </message>
    <message id="CloudSendingText">
        <source>Sending %1 changes…</source>
        <translation>Sending %1 changes…</translation>
    </message>
    <message id="CloudInStepText">
        <source>In step with the cloud folder</source>
        <translation>In step with the cloud folder</translation>
    </message>
    <message id="ChooseCloudFolderTitle">
        <source>Choose the cloud folder</source>
        <translation>Choose the cloud folder</translation>
    </message>
    <message id="CurrentAccountDeleteFromiCloud">
        <source>This profile was deleted on another computer.</source>
        <translation>This profile was deleted on another computer.</translation>
    </message>
    <message id="CurrentAccountMergeWithiCloud">
        <source>The profile's data from the cloud could not be opened. The profile will be loaded again.</source>
        <translation>The profile's data from the cloud could not be opened. The profile will be loaded again.</translation>
    </message>
    <message id="CurrentAccountReplaceFromiCloud">
        <source>A backup was restored into this profile on another computer. This computer now shows the restored data.</source>
        <translation>A backup was restored into this profile on another computer. This computer now shows the restored data.</translation>
    </message>
    <message id="OfxNoSecondCashFlowTitle">
        <source>Choose the other account of the transfer.</source>
        <translation>Choose the other account of the transfer.</translation>
    </message>
    <message id="OfxNoAssetsError">
        <source>Choose the asset account of the transaction.</source>
        <translation>Choose the asset account of the transaction.</translation>
    </message>
    <message id="OfxNoLiabilitiesError">
        <source>Choose the liability account of the transaction.</source>
        <translation>Choose the liability account of the transaction.</translation>
    </message>
    <message id="OfxNoCashFlowTitleCell">
        <source>Choose the account of the transaction.</source>
        <translation>Choose the account of the transaction.</translation>
    </message>
    <message id="OutcomeCellName">
        <source>Expense</source>
        <translation>Expense</translation>
    </message>
    <message id="ErrorDirectConnectHeader">
        <source>The statement could not be downloaded from your bank.</source>
        <translation>The statement could not be downloaded from your bank.</translation>
    </message>
    <message id="DirectConnectSignonInvalidMessage">
        <source>The bank did not accept your user ID or password. Please check both in the account's direct-connect settings.</source>
        <translation>The bank did not accept your user ID or password. Please check both in the account's direct-connect settings.</translation>
    </message>
    <message id="DirectConnectAccountInUse">
        <source>Your bank account is in use by another session. Please wait a few minutes and try again.</source>
        <translation>Your bank account is in use by another session. Please wait a few minutes and try again.</translation>
    </message>
    <message id="DirectConnectUserLockout">
        <source>Your bank has locked your user ID. Please contact your bank to have it unlocked.</source>
        <translation>Your bank has locked your user ID. Please contact your bank to have it unlocked.</translation>
    </message>
    <message id="DirectConnectDateTooFarInFuture">
        <source>The bank refused the start date of the download because it lies in the future. Please choose an earlier date in the account's direct-connect settings.</source>
        <translation>The bank refused the start date of the download because it lies in the future. Please choose an earlier date in the account's direct-connect settings.</translation>
    </message>
    <message id="DirectConnectAccountNotFoundMessage">
        <source>The bank could not find this account. Please choose the account again in the direct-connect settings.</source>
        <translation>The bank could not find this account. Please choose the account again in the direct-connect settings.</translation>
    </message>
    <message id="DirectConnectOfxDisabled">
        <source>Your bank has not enabled downloads into finance programs (OFX direct connect) for you. Please ask your bank to enable them.</source>
        <translation>Your bank has not enabled downloads into finance programs (OFX direct connect) for you. Please ask your bank to enable them.</translation>
    </message>
    <message id="ErrorDirectConnectUnknown">
        <source>The bank reported an unknown error.</source>
        <translation>The bank reported an unknown error.</translation>
    </message>
    <message id="ErrorDirectConnectFooter">
        <source>Would you like to send us an error report so that we can fix this problem?</source>
        <translation>Would you like to send us an error report so that we can fix this problem?</translation>
    </message>
    <message id="DirectConnectPasswordRequest">
        <source>Please enter the password of your bank login.</source>
        <translation>Please enter the password of your bank login.</translation>
    </message>
    <message id="PasswordCellTitle">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="ErrorEmptyItem">
        <source>Please fill in “%1”.</source>
        <translation>Please fill in “%1”.</translation>
    </message>
    <message id="FIIDCellTitle">
        <source>FI Id</source>
        <translation>FI Id</translation>
    </message>
    <message id="FIOrgCellTitle">
        <source>FI Organization</source>
        <translation>FI Organization</translation>
    </message>
    <message id="FIUrlCellTitle">
        <source>FI URL</source>
        <translation>FI URL</translation>
    </message>
    <message id="DirectConnectEmptyPasswordMessage">
        <source>Enter the password of your online banking to download from your bank.</source>
        <translation>Enter the password of your online banking to download from your bank.</translation>
    </message>
    <message id="BudgetReportInfoItem_1">
        <source>Planned income</source>
        <translation>Planned income</translation>
    </message>
    <message id="BudgetReportInfoItem_2">
        <source>Actual income</source>
        <translation>Actual income</translation>
    </message>
    <message id="BudgetReportInfoItem_3">
        <source>Planned expenses</source>
        <translation>Planned expenses</translation>
    </message>
    <message id="BudgetReportInfoItem_4">
        <source>Actual expenses</source>
        <translation>Actual expenses</translation>
    </message>
    <message id="BudgetReportInfoItem_5">
        <source>Planned balance</source>
        <translation>Planned balance</translation>
    </message>
    <message id="BudgetReportInfoItem_6">
        <source>Actual balance</source>
        <translation>Actual balance</translation>
    </message>
    <message id="CashFlowSubItemIncome">
        <source>Income</source>
        <translation>Income</translation>
    </message>
    <message id="CashFlowSubItemOutcome">
        <source>Expense</source>
        <translation>Expense</translation>
    </message>
    <message id="CashFlowSubItemCompoundedTotal">
        <source>Running balance</source>
        <translation>Running balance</translation>
    </message>
    <message id="OfxParseError">
        <source>This statement file cannot be imported.</source>
        <translation>This statement file cannot be imported.</translation>
    </message>
    <message id="OfxParseErrorSeveralStatements">
        <source>It holds several statements of one account that cannot be told apart.</source>
        <translation>It holds several statements of one account that cannot be told apart.</translation>
    </message>
    <message id="OfxParseErrorCharset">
        <source>It is written in a character set that cannot be read.</source>
        <translation>It is written in a character set that cannot be read.</translation>
    </message>
    <message id="OfxParseErrorBadRow">
        <source>Transaction %1 cannot be read.</source>
        <translation>Transaction %1 cannot be read.</translation>
    </message>
    <message id="OfxImported">
        <source>Imported</source>
        <translation>Imported</translation>
    </message>
    <message id="NewOfxTitle">
        <source>Not imported</source>
        <translation>Not imported</translation>
    </message>
    <message id="OfxReplaceDialogText">
        <source>Some of the chosen transactions were imported before. Replace them with the statement's version or skip them?</source>
        <translation>Some of the chosen transactions were imported before. Replace them with the statement's version or skip them?</translation>
    </message>
    <message id="OfxReplaceButtonTite">
        <source>Replace</source>
        <translation>Replace</translation>
    </message>
    <message id="OfxTransactionChangeMessage">
        <source>You changed some transactions. Import them now?</source>
        <translation>You changed some transactions. Import them now?</translation>
    </message>
    <message id="SelectAllButton">
        <source>Select all</source>
        <translation>Select all</translation>
    </message>
    <message id="DeselectAllButton">
        <source>Deselect all</source>
        <translation>Deselect all</translation>
    </message>
    <message id="OfxImportButtonTitle">
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message id="OfxNoAssetsTitle">
        <source>Choose the asset account</source>
        <translation>Choose the asset account</translation>
    </message>
    <message id="OfxNoLiabilitiesTitle">
        <source>Choose the liability</source>
        <translation>Choose the liability</translation>
    </message>
    <message id="TapToSelectTitle">
        <source>Click to choose</source>
        <translation>Click to choose</translation>
    </message>
    <message id="BalanceAfterImported">
        <source>Balance after the import</source>
        <translation>Balance after the import</translation>
    </message>
    <message id="OfxImportHelpText">
        <source>Statement files are files ending in .ofx or .qfx, downloaded from your bank's website. Choose “Open File…” to take one from wherever you saved it, or open it with Dorvask from your file manager: a copy goes into the Dorvask documents folder, and every statement file there shows in this list to be imported.</source>
        <translation>Statement files are files ending in .ofx or .qfx, downloaded from your bank's website. Choose “Open File…” to take one from wherever you saved it, or open it with Dorvask from your file manager: a copy goes into the Dorvask documents folder, and every statement file there shows in this list to be imported.</translation>
    </message>
    <message id="OfxOpenFileButtonTitle">
        <source>Open File…</source>
        <translation>Open File…</translation>
    </message>
    <message id="OfxOpenFileDialogTitle">
        <source>Open a Statement File</source>
        <translation>Open a Statement File</translation>
    </message>
    <message id="OfxOpenFileStatementFilter">
        <source>Statement files</source>
        <translation>Statement files</translation>
    </message>
    <message id="OfxOpenFileAllFilter">
        <source>All files</source>
        <translation>All files</translation>
    </message>
    <message id="OfxOpenFileRefusedMessage">
        <source>“%1” cannot be imported: only statement files ending in .ofx or .qfx that can be read are.</source>
        <translation>“%1” cannot be imported: only statement files ending in .ofx or .qfx that can be read are.</translation>
    </message>
    <message id="OfxAccountKindDiffersMessage">
        <source>This statement is for %1, but “%2” is %3. Import it into “%2” all the same?</source>
        <translation>This statement is for %1, but “%2” is %3. Import it into “%2” all the same?</translation>
    </message>
    <message id="OfxAccountKindChecking">
        <source>a checking account</source>
        <translation>a checking account</translation>
    </message>
    <message id="OfxAccountKindSavings">
        <source>a savings account</source>
        <translation>a savings account</translation>
    </message>
    <message id="OfxAccountKindMoneyMarket">
        <source>a money market account</source>
        <translation>a money market account</translation>
    </message>
    <message id="OfxAccountKindCreditLine">
        <source>a line of credit</source>
        <translation>a line of credit</translation>
    </message>
    <message id="OfxAccountKindDeposit">
        <source>a certificate of deposit</source>
        <translation>a certificate of deposit</translation>
    </message>
    <message id="OfxAccountKindCreditCard">
        <source>a credit card</source>
        <translation>a credit card</translation>
    </message>
    <message id="OfxAccountKindBank">
        <source>a bank account</source>
        <translation>a bank account</translation>
    </message>
    <message id="OfxAccountKindCash">
        <source>a bank or cash account</source>
        <translation>a bank or cash account</translation>
    </message>
    <message id="PossibleDuplicateTransactionTitle">
        <source>Possible duplicate transaction</source>
        <translation>Possible duplicate transaction</translation>
    </message>
    <message id="CurrentValue">
        <source>Current value</source>
        <translation>Current value</translation>
    </message>
    <message id="Equity">
        <source>Equity</source>
        <translation>Equity</translation>
    </message>
    <message id="Inflows">
        <source>Inflows</source>
        <translation>Inflows</translation>
    </message>
    <message id="Outflows">
        <source>Outflows</source>
        <translation>Outflows</translation>
    </message>
    <message id="OverAllTotal">
        <source>Overall total</source>
        <translation>Overall total</translation>
    </message>
    <message id="Message successfully sent">
        <source>The message was handed to your mail program.</source>
        <translation>The message was handed to your mail program.</translation>
    </message>
    <message id="BankCellTitle">
        <source>Bank</source>
        <translation>Bank</translation>
    </message>
    <message id="FIBrokerIdCellTitle">
        <source>Broker Id</source>
        <translation>Broker Id</translation>
    </message>
    <message id="ErrorDublicateItem">
        <source>The “%1” you entered already exists. Please enter another one.</source>
        <translation>The “%1” you entered already exists. Please enter another one.</translation>
    </message>
    <message id="HelpDirectConnectiPadLink">
        <source>%1/help/direct-connect.html</source>
        <translation>%1/help/direct-connect.html</translation>
    </message>
    <message id="BankSearchPlaceholder">
        <source>Search banks</source>
        <translation>Search banks</translation>
    </message>
    <message id="ReportItemOutcomePlan">
        <source>Planned expense</source>
        <translation>Planned expense</translation>
    </message>
    <message id="ReportItemIncomePlan">
        <source>Planned income</source>
        <translation>Planned income</translation>
    </message>
    <message id="ReportItemOutcomeFact">
        <source>Actual expense</source>
        <translation>Actual expense</translation>
    </message>
    <message id="ReportItemIncomeFact">
        <source>Actual income</source>
        <translation>Actual income</translation>
    </message>
    <message id="DirectConnectSettingsCellTitle">
        <source>Direct Connect Settings</source>
        <translation>Direct Connect Settings</translation>
    </message>
    <message id="UserCellTitle">
        <source>User ID</source>
        <translation>User ID</translation>
    </message>
    <message id="AccountCellTitle">
        <source>Bank account</source>
        <translation>Bank account</translation>
    </message>
    <message id="UpdateDateCellTitle">
        <source>Download from</source>
        <translation>Download from</translation>
    </message>
    <message id="UseDirectConnectCellTitle">
        <source>Use Direct Connect</source>
        <translation>Use Direct Connect</translation>
    </message>
    <message id="PrivacyTitle">
        <source>Privacy notice</source>
        <translation>Privacy notice</translation>
    </message>
    <message id="AllDatesText">
        <source>All dates</source>
        <translation>All dates</translation>
    </message>
    <message id="ErrorIncorrectDate">
        <source>The date cannot lie in the future.</source>
        <translation>The date cannot lie in the future.</translation>
    </message>
    <message id="ExportWriteErrorMessage">
        <source>The export file could not be written.</source>
        <translation>The export file could not be written.</translation>
    </message>
    <message id="EMailReportText">
        <source>%1 report</source>
        <translation>%1 report</translation>
    </message>
    <message id="iTunesExportSuccessfull">
        <source>The export files are in the documents folder.</source>
        <translation>The export files are in the documents folder.</translation>
    </message>
    <message id="ShowInFolderButtonTitle">
        <source>Show in Folder</source>
        <translation>Show in Folder</translation>
    </message>
    <message id="QuickenDateFormatType">
        <source>QIF style</source>
        <translation>QIF style</translation>
    </message>
    <message id="RegionalSettingsDateFormatType">
        <source>Regional</source>
        <translation>Regional</translation>
    </message>
    <message id="AccountTypeCash">
        <source>Cash</source>
        <translation>Cash</translation>
    </message>
    <message id="AccountTypeBank">
        <source>Bank</source>
        <translation>Bank</translation>
    </message>
    <message id="AccountTypeCCard">
        <source>Credit card</source>
        <translation>Credit card</translation>
    </message>
    <message id="AccountTypeCellName">
        <source>QIF account type</source>
        <translation>QIF account type</translation>
    </message>
    <message id="ExportTypeTitle">
        <source>Export format</source>
        <translation>Export format</translation>
    </message>
    <message id="ExportMethodTitle">
        <source>Send to</source>
        <translation>Send to</translation>
    </message>
    <message id="ExportDocumentsFolderTitle">
        <source>Documents folder</source>
        <translation>Documents folder</translation>
    </message>
    <message id="iTunesExportHelpText">
        <source>“Documents folder” leaves the export files in the Dorvask documents folder, from where you can open them or copy them to another computer. “E-mail” attaches them to a new message in your mail program.</source>
        <translation>“Documents folder” leaves the export files in the Dorvask documents folder, from where you can open them or copy them to another computer. “E-mail” attaches them to a new message in your mail program.</translation>
    </message>
    <message id="PrintReportErrorMessage">
        <source>The report could not be printed.</source>
        <translation>The report could not be printed.</translation>
    </message>
    <message id="PrintReportPrinterErrorMessage">
        <source>The printer stopped taking pages, so the report was not printed. Check that the printer is switched on and connected, then print again.</source>
        <translation>The printer stopped taking pages, so the report was not printed. Check that the printer is switched on and connected, then print again.</translation>
    </message>
    <message id="PdfChartOutcomeIncludes">
        <source>Expenses, asset purchases and repayments</source>
        <translation>Expenses, asset purchases and repayments</translation>
    </message>
    <message id="PdfChartIncomeIncludes">
        <source>Income, asset sales and borrowing</source>
        <translation>Income, asset sales and borrowing</translation>
    </message>
    <message id="CashFlowTableIncludes">
        <source>Money into and out of the accounts: transfers between accounts and opening balances are included.</source>
        <translation>Money into and out of the accounts: transfers between accounts and opening balances are included.</translation>
    </message>
    <message id="WaitProgressPercentFormat">
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message id="QuitWithoutSavingMessage">
        <source>Quit without saving the open editor?</source>
        <translation>Quit without saving the open editor?</translation>
    </message>
</context>
</TS>
