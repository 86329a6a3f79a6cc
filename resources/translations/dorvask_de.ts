<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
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
        <translation>Die Datenbank des Profils ist beschädigt und konnte nicht repariert werden. Stellen Sie sie aus einer Sicherung wieder her.</translation>
    </message>
    <message id="ErrorWorkDatabaseMessage">
        <source>Your data could not be read or saved. Please try again; if it happens again, restart Dorvask.</source>
        <translation>Ihre Daten konnten nicht gelesen oder gespeichert werden. Bitte versuchen Sie es erneut; wenn es wieder geschieht, starten Sie Dorvask neu.</translation>
    </message>
    <message id="RepearedDatabaseWaitMessage">
        <source>Repairing the profile's database…</source>
        <translation>Die Datenbank des Profils wird repariert…</translation>
    </message>
    <message id="TransactionType_0">
        <source>Expense</source>
        <translation>Ausgabe</translation>
    </message>
    <message id="TransactionType_1">
        <source>Income</source>
        <translation>Einnahme</translation>
    </message>
    <message id="TransactionType_2">
        <source>Transfer</source>
        <translation>Umbuchung</translation>
    </message>
    <message id="TransactionType_3">
        <source>Asset Purchase</source>
        <translation>Kauf von Vermögen</translation>
    </message>
    <message id="TransactionType_4">
        <source>Asset Sale</source>
        <translation>Verkauf von Vermögen</translation>
    </message>
    <message id="TransactionType_5">
        <source>Borrowing</source>
        <translation>Kreditaufnahme</translation>
    </message>
    <message id="TransactionType_6">
        <source>Repayment</source>
        <translation>Tilgung</translation>
    </message>
    <message id="TransactionType_7">
        <source>Opening Balance</source>
        <translation>Anfangssaldo</translation>
    </message>
    <message id="TransactionType_8">
        <source>Balance Adjustment</source>
        <translation>Saldokorrektur</translation>
    </message>
    <message id="JanuaryTitle">
        <source>January</source>
        <translation>Januar</translation>
    </message>
    <message id="FebruaryTitle">
        <source>February</source>
        <translation>Februar</translation>
    </message>
    <message id="MarchTitle">
        <source>March</source>
        <translation>März</translation>
    </message>
    <message id="AprilTitle">
        <source>April</source>
        <translation>April</translation>
    </message>
    <message id="MayTitle">
        <source>May</source>
        <translation>Mai</translation>
    </message>
    <message id="JuneTitle">
        <source>June</source>
        <translation>Juni</translation>
    </message>
    <message id="JulyTitle">
        <source>July</source>
        <translation>Juli</translation>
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
        <translation>Oktober</translation>
    </message>
    <message id="NovemberTitle">
        <source>November</source>
        <translation>November</translation>
    </message>
    <message id="DecemberTitle">
        <source>December</source>
        <translation>Dezember</translation>
    </message>
    <message id="JanuaryTitleShort">
        <source>Jan</source>
        <translation>Jan.</translation>
    </message>
    <message id="FebruaryTitleShort">
        <source>Feb</source>
        <translation>Feb.</translation>
    </message>
    <message id="MarchTitleShort">
        <source>Mar</source>
        <translation>März</translation>
    </message>
    <message id="AprilTitleShort">
        <source>Apr</source>
        <translation>Apr.</translation>
    </message>
    <message id="MayTitleShort">
        <source>May</source>
        <translation>Mai</translation>
    </message>
    <message id="JuneTitleShort">
        <source>Jun</source>
        <translation>Juni</translation>
    </message>
    <message id="JulyTitleShort">
        <source>Jul</source>
        <translation>Juli</translation>
    </message>
    <message id="AugustTitleShort">
        <source>Aug</source>
        <translation>Aug.</translation>
    </message>
    <message id="SeptemberTitleShort">
        <source>Sep</source>
        <translation>Sept.</translation>
    </message>
    <message id="OctoberTitleShort">
        <source>Oct</source>
        <translation>Okt.</translation>
    </message>
    <message id="NovemberTitleShort">
        <source>Nov</source>
        <translation>Nov.</translation>
    </message>
    <message id="DecemberTitleShort">
        <source>Dec</source>
        <translation>Dez.</translation>
    </message>
    <message id="ErrorLoginMessage">
        <source>The PIN is not correct.</source>
        <translation>Die PIN ist nicht richtig.</translation>
    </message>
    <message id="CloseButtonTitle">
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message id="ForgotPassword">
        <source>Forgot PIN?</source>
        <translation>PIN vergessen?</translation>
    </message>
    <message id="ForgotPasswordSuccessful">
        <source>Your PIN has been removed. You can set a new one in the profile settings.</source>
        <translation>Ihre PIN wurde entfernt. In den Profileinstellungen können Sie eine neue festlegen.</translation>
    </message>
    <message id="ForgotMessageTransactionNotFound">
        <source>No transaction with this account, amount and date was found.</source>
        <translation>Es wurde keine Buchung mit diesem Konto, Betrag und Datum gefunden.</translation>
    </message>
    <message id="OkButtonTitle">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="BackButtonTitle">
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message id="NoData">
        <source>No data</source>
        <translation>Keine Daten</translation>
    </message>
    <message id="SelectMenuItem">
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message id="BugReportDoNotSendButtonTitle">
        <source>Don't Send</source>
        <translation>Nicht senden</translation>
    </message>
    <message id="BugReportSendButtonTitle">
        <source>Send Report</source>
        <translation>Bericht senden</translation>
    </message>
    <message id="BugReportSubject">
        <source>Dorvask error report</source>
        <translation>Dorvask-Fehlerbericht</translation>
    </message>
    <message id="BugReportBody">
        <source>Please describe what you were doing when the error occurred.</source>
        <translation>Bitte beschreiben Sie, was Sie getan haben, als der Fehler auftrat.</translation>
    </message>
    <message id="ErrorDialogTitle">
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message id="EmailNotConfiguredMessage">
        <source>No mail program is set up on this computer, so the report cannot be sent.</source>
        <translation>Auf diesem Computer ist kein E-Mail-Programm eingerichtet, daher kann der Bericht nicht gesendet werden.</translation>
    </message>
    <message id="MailSavedMessage">
        <source>No mail program could be started. The report was saved as %1; you can send it from your mail program.</source>
        <translation>Es konnte kein E-Mail-Programm gestartet werden. Der Bericht wurde als %1 gespeichert; Sie können ihn aus Ihrem E-Mail-Programm senden.</translation>
    </message>
    <message id="HelpTipTitle">
        <source>Tip</source>
        <translation>Tipp</translation>
    </message>
    <message id="NewDatabaseVersionMessage">
        <source>This profile was saved by a newer version of Dorvask. Please update the program to open it.</source>
        <translation>Dieses Profil wurde mit einer neueren Version von Dorvask gespeichert. Bitte aktualisieren Sie das Programm, um es zu öffnen.</translation>
    </message>
    <message id="FiltrTypeDayTitle">
        <source>Day</source>
        <translation>Tag</translation>
    </message>
    <message id="FiltrTypeWeekTitle">
        <source>Week</source>
        <translation>Woche</translation>
    </message>
    <message id="FiltrTypeMonthTitle">
        <source>Month</source>
        <translation>Monat</translation>
    </message>
    <message id="CustomPeriodTitle">
        <source>Period</source>
        <translation>Zeitraum</translation>
    </message>
    <message id="ShowPlan">
        <source>Show plan</source>
        <translation>Plan anzeigen</translation>
    </message>
    <message id="BackupDialogTitle">
        <source>Backup</source>
        <translation>Datensicherung</translation>
    </message>
    <message id="HelpButtonTitle">
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message id="AboutButtonTitle">
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message id="TransactionClassTypeRegistered">
        <source>Registered</source>
        <translation>Gebucht</translation>
    </message>
    <message id="TransactionClassTypePlanned">
        <source>Planned</source>
        <translation>Geplant</translation>
    </message>
    <message id="TransactionClassTypeAutomatic">
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message id="TransactionClassTypeImported">
        <source>Imported</source>
        <translation>Importiert</translation>
    </message>
    <message id="TransactionClassTypeTemplate">
        <source>Template</source>
        <translation>Vorlage</translation>
    </message>
    <message id="PeriodicityItem_1">
        <source>Never</source>
        <translation>Nie</translation>
    </message>
    <message id="PeriodicityItem_2">
        <source>Daily</source>
        <translation>Täglich</translation>
    </message>
    <message id="PeriodicityItem_3">
        <source>Weekly</source>
        <translation>Wöchentlich</translation>
    </message>
    <message id="PeriodicityItem_4">
        <source>Monthly</source>
        <translation>Monatlich</translation>
    </message>
    <message id="PeriodicityItem_5">
        <source>Yearly</source>
        <translation>Jährlich</translation>
    </message>
    <message id="EmptyTitle">
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message id="SundayShortTitle">
        <source>Sun</source>
        <translation>So</translation>
    </message>
    <message id="MondayShortTitle">
        <source>Mon</source>
        <translation>Mo</translation>
    </message>
    <message id="TuesdayShortTitle">
        <source>Tue</source>
        <translation>Di</translation>
    </message>
    <message id="WednesdayShortTitle">
        <source>Wed</source>
        <translation>Mi</translation>
    </message>
    <message id="ThursdayShortTitle">
        <source>Thu</source>
        <translation>Do</translation>
    </message>
    <message id="FridayShortTitle">
        <source>Fri</source>
        <translation>Fr</translation>
    </message>
    <message id="SaturdayShortTitle">
        <source>Sat</source>
        <translation>Sa</translation>
    </message>
    <message id="DateItem">
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message id="DateEditDialogItemTime">
        <source>Time</source>
        <translation>Uhrzeit</translation>
    </message>
    <message id="ICONMANAGER">
        <source>Icons</source>
        <translation>Symbole</translation>
    </message>
    <message id="EditButtonTitle">
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message id="DoneButtonTitle">
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message id="AddButtonTitle">
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message id="CancelButtonTitle">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="RetakeButtonTitle">
        <source>Retake</source>
        <translation>Neu wählen</translation>
    </message>
    <message id="PhotoLibrarySourceTitle">
        <source>Pictures</source>
        <translation>Bilder</translation>
    </message>
    <message id="SavedPhotosAlbumSourceTitle">
        <source>Last Used Folder</source>
        <translation>Zuletzt verwendeter Ordner</translation>
    </message>
    <message id="CameraSourceTitle">
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message id="DeleteUsedGuideImageMessage">
        <source>This icon is still in use. Delete it anyway?</source>
        <translation>Dieses Symbol wird noch verwendet. Trotzdem löschen?</translation>
    </message>
    <message id="DeleteGuideImageMessage">
        <source>Delete this icon?</source>
        <translation>Dieses Symbol löschen?</translation>
    </message>
    <message id="NoButtonTitle">
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message id="YesButtonTitle">
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message id="CaptureButtonTitle">
        <source>Capture</source>
        <translation>Aufnehmen</translation>
    </message>
    <message id="USD">
        <source>US Dollar</source>
        <translation>US-Dollar</translation>
    </message>
    <message id="EUR">
        <source>Euro</source>
        <translation>Euro</translation>
    </message>
    <message id="GBP">
        <source>British Pound</source>
        <translation>Britisches Pfund</translation>
    </message>
    <message id="JPY">
        <source>Japanese Yen</source>
        <translation>Japanischer Yen</translation>
    </message>
    <message id="CHF">
        <source>Swiss Franc</source>
        <translation>Schweizer Franken</translation>
    </message>
    <message id="CAD">
        <source>Canadian Dollar</source>
        <translation>Kanadischer Dollar</translation>
    </message>
    <message id="AUD">
        <source>Australian Dollar</source>
        <translation>Australischer Dollar</translation>
    </message>
    <message id="NZD">
        <source>New Zealand Dollar</source>
        <translation>Neuseeland-Dollar</translation>
    </message>
    <message id="CNY">
        <source>Chinese Yuan</source>
        <translation>Chinesischer Yuan</translation>
    </message>
    <message id="HKD">
        <source>Hong Kong Dollar</source>
        <translation>Hongkong-Dollar</translation>
    </message>
    <message id="SGD">
        <source>Singapore Dollar</source>
        <translation>Singapur-Dollar</translation>
    </message>
    <message id="SEK">
        <source>Swedish Krona</source>
        <translation>Schwedische Krone</translation>
    </message>
    <message id="NOK">
        <source>Norwegian Krone</source>
        <translation>Norwegische Krone</translation>
    </message>
    <message id="DKK">
        <source>Danish Krone</source>
        <translation>Dänische Krone</translation>
    </message>
    <message id="PLN">
        <source>Polish Zloty</source>
        <translation>Polnischer Złoty</translation>
    </message>
    <message id="CZK">
        <source>Czech Koruna</source>
        <translation>Tschechische Krone</translation>
    </message>
    <message id="HUF">
        <source>Hungarian Forint</source>
        <translation>Ungarischer Forint</translation>
    </message>
    <message id="RUB">
        <source>Russian Ruble</source>
        <translation>Russischer Rubel</translation>
    </message>
    <message id="UAH">
        <source>Ukrainian Hryvnia</source>
        <translation>Ukrainische Hrywnja</translation>
    </message>
    <message id="TRY">
        <source>Turkish Lira</source>
        <translation>Türkische Lira</translation>
    </message>
    <message id="INR">
        <source>Indian Rupee</source>
        <translation>Indische Rupie</translation>
    </message>
    <message id="KRW">
        <source>South Korean Won</source>
        <translation>Südkoreanischer Won</translation>
    </message>
    <message id="BRL">
        <source>Brazilian Real</source>
        <translation>Brasilianischer Real</translation>
    </message>
    <message id="MXN">
        <source>Mexican Peso</source>
        <translation>Mexikanischer Peso</translation>
    </message>
    <message id="ZAR">
        <source>South African Rand</source>
        <translation>Südafrikanischer Rand</translation>
    </message>
    <message id="ILS">
        <source>Israeli New Shekel</source>
        <translation>Israelischer Neuer Schekel</translation>
    </message>
    <message id="AED">
        <source>UAE Dirham</source>
        <translation>VAE-Dirham</translation>
    </message>
    <message id="SAR">
        <source>Saudi Riyal</source>
        <translation>Saudi-Rial</translation>
    </message>
    <message id="THB">
        <source>Thai Baht</source>
        <translation>Thailändischer Baht</translation>
    </message>
    <message id="IDR">
        <source>Indonesian Rupiah</source>
        <translation>Indonesische Rupiah</translation>
    </message>
    <message id="RON">
        <source>Romanian Leu</source>
        <translation>Rumänischer Leu</translation>
    </message>
    <message id="ClassTypeItemPersonal">
        <source>Personal</source>
        <translation>Privat</translation>
    </message>
    <message id="ClassTypeItemBusiness">
        <source>Business</source>
        <translation>Geschäftlich</translation>
    </message>
    <message id="RecordingTitle">
        <source>Recording</source>
        <translation>Aufnahme</translation>
    </message>
    <message id="StopButtonTitle">
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message id="FromTitle">
        <source>of</source>
        <translation>von</translation>
    </message>
    <message id="DeleteShortButtonTitle">
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
</TS>
