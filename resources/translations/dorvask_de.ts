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
    <message id="RepairedDatabaseMessage">
        <source>Damaged data was found and repaired; everything in it could be recovered. The damaged file is kept as “%1”.</source>
        <translation>Beschädigte Daten wurden gefunden und repariert; alles darin konnte wiederhergestellt werden. Die beschädigte Datei wird als „%1“ aufbewahrt.</translation>
    </message>
    <message id="RepairedDatabaseLostRowsMessage">
        <source>Damaged data was found and repaired. These entries could not be recovered: %1. The damaged file is kept as “%2”.</source>
        <translation>Beschädigte Daten wurden gefunden und repariert. Diese Einträge konnten nicht wiederhergestellt werden: %1. Die beschädigte Datei wird als „%2“ aufbewahrt.</translation>
    </message>
    <message id="RepairedDatabaseNothingRecoveredMessage">
        <source>Damaged data was found and rebuilt, but nothing in it could be recovered. The damaged file is kept as “%1”.</source>
        <translation>Beschädigte Daten wurden gefunden und neu aufgebaut, aber nichts darin konnte wiederhergestellt werden. Die beschädigte Datei wird als „%1“ aufbewahrt.</translation>
    </message>
    <message id="EmptyDatabaseStartedAnewMessage">
        <source>The profile's data file was empty (it held no tables), so the profile was started anew. The empty file is kept as “%1”.</source>
        <translation>Die Datendatei des Profils war leer (sie enthielt keine Tabellen), daher wurde das Profil neu angelegt. Die leere Datei wird als „%1“ aufbewahrt.</translation>
    </message>
    <message id="EmptyDatabaseRestoreOfferMessage">
        <source>The profile's data file was empty (it held no tables) and is kept as “%1”. Rebuild the profile from its automatic backup of %2? Otherwise it starts anew.</source>
        <translation>Die Datendatei des Profils war leer (sie enthielt keine Tabellen) und wird als „%1“ aufbewahrt. Soll das Profil aus seiner automatischen Sicherung vom %2 wiederhergestellt werden? Andernfalls wird es neu angelegt.</translation>
    </message>
    <message id="RepairLostAtLeast">
        <source>at least %1</source>
        <translation>mindestens %1</translation>
    </message>
    <message id="RepairLostUnknown">
        <source>an unknown number of</source>
        <translation>eine unbekannte Anzahl</translation>
    </message>
    <message id="RepairLostTransactions">
        <source>%1 transactions</source>
        <translation>%1 Buchungen</translation>
    </message>
    <message id="RepairLostAccounts">
        <source>%1 accounts</source>
        <translation>%1 Konten</translation>
    </message>
    <message id="RepairLostCategories">
        <source>%1 categories</source>
        <translation>%1 Kategorien</translation>
    </message>
    <message id="RepairLostPayees">
        <source>%1 payees</source>
        <translation>%1 Zahlungsempfänger</translation>
    </message>
    <message id="RepairLostProfiles">
        <source>%1 profiles</source>
        <translation>%1 Profile</translation>
    </message>
    <message id="RepairLostRowsOfTable">
        <source>%1 records of “%2”</source>
        <translation>%1 Datensätze aus „%2“</translation>
    </message>
    <message id="ErrorWorkDatabaseMessage">
        <source>Your data could not be read or saved. Please try again; if it happens again, restart Dorvask.</source>
        <translation>Ihre Daten konnten nicht gelesen oder gespeichert werden. Bitte versuchen Sie es erneut; wenn es wieder geschieht, starten Sie Dorvask neu.</translation>
    </message>
    <message id="ErrorDatabaseFullMessage">
        <source>Your data could not be saved: the disk is full. Free some space, then save again.</source>
        <translation>Ihre Daten konnten nicht gespeichert werden: Der Datenträger ist voll. Geben Sie Speicherplatz frei und speichern Sie erneut.</translation>
    </message>
    <message id="ErrorDatabaseReadOnlyMessage">
        <source>Your data could not be saved: the profile's folder or file is read-only. Allow writing to it, then save again.</source>
        <translation>Ihre Daten konnten nicht gespeichert werden: Der Ordner oder die Datei des Profils ist schreibgeschützt. Erlauben Sie das Schreiben und speichern Sie erneut.</translation>
    </message>
    <message id="ErrorDatabaseDamagedMessage">
        <source>Your data could not be read or saved: the profile's database file is damaged. Dorvask repairs it and keeps the damaged file.</source>
        <translation>Ihre Daten konnten nicht gelesen oder gespeichert werden: Die Datenbankdatei des Profils ist beschädigt. Dorvask repariert sie und bewahrt die beschädigte Datei auf.</translation>
    </message>
    <message id="ErrorDatabaseLockedMessage">
        <source>Your data could not be read or saved: the profile's database is locked by another program. Close it, then try again.</source>
        <translation>Ihre Daten konnten nicht gelesen oder gespeichert werden: Die Datenbank des Profils ist von einem anderen Programm gesperrt. Schließen Sie es und versuchen Sie es erneut.</translation>
    </message>
    <message id="ProfileListRebuiltMessage">
        <source>The list of profiles could not be read and was rebuilt from the profile folders. The old list is kept as "%1".</source>
        <translation>Die Liste der Profile war nicht lesbar und wurde aus den Profilordnern neu aufgebaut. Die alte Liste ist als „%1“ aufbewahrt.</translation>
    </message>
    <message id="ProfileListRecreatedMessage">
        <source>The list of profiles was missing. It was rebuilt from the profile folders found; profiles listed: %1.</source>
        <translation>Die Liste der Profile fehlte. Sie wurde aus den gefundenen Profilordnern neu aufgebaut; aufgeführte Profile: %1.</translation>
    </message>
    <message id="SettingsResetMessage">
        <source>Your settings file could not be read, so your choices were reset. The old file is kept as "%1".</source>
        <translation>Ihre Einstellungsdatei war nicht lesbar, daher wurden Ihre Einstellungen zurückgesetzt. Die alte Datei ist als „%1“ aufbewahrt.</translation>
    </message>
    <message id="RepearedDatabaseWaitMessage">
        <source>Repairing the profile's database…</source>
        <translation>Die Datenbank des Profils wird repariert…</translation>
    </message>
    <message id="CheckingDatabaseWaitMessage">
        <source>Checking your books…</source>
        <translation>Ihre Bücher werden geprüft…</translation>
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
        <translation>Wählen</translation>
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
    <message id="DirectConnectInsecureAddressMessage">
        <source>The bank's address must begin with https:// so that your password is not sent unprotected.</source>
        <translation>Die Adresse der Bank muss mit https:// beginnen, damit Ihr Passwort nicht ungeschützt übertragen wird.</translation>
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
    <message id="SearchButtonTitle">
        <source>Search</source>
        <translation>Suchen</translation>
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
    <message id="LoginButtonTitle">
        <source>Log In</source>
        <translation>Anmelden</translation>
    </message>
    <message id="SelectAccountButtonTitle">
        <source>Select Profile</source>
        <translation>Profil wählen</translation>
    </message>
    <message id="AccountPasswordPlaceholder">
        <source>PIN</source>
        <translation>PIN</translation>
    </message>
    <message id="AppSubNameTitle">
        <source>for desktop</source>
        <translation>für den Desktop</translation>
    </message>
    <message id="TransactionsPageTitle">
        <source>Bills</source>
        <translation>Rechnungen</translation>
    </message>
    <message id="TransactionsListTitle">
        <source>Transactions</source>
        <translation>Buchungen</translation>
    </message>
    <message id="BalancePageTitle">
        <source>Accounts</source>
        <translation>Konten</translation>
    </message>
    <message id="BalanceAmountTitle">
        <source>Balance</source>
        <translation>Saldo</translation>
    </message>
    <message id="InOutcomePageTitle">
        <source>Budget</source>
        <translation>Budget</translation>
    </message>
    <message id="ReportsPageTitle">
        <source>Reports</source>
        <translation>Berichte</translation>
    </message>
    <message id="AdditionalPageTitle">
        <source>Tools</source>
        <translation>Extras</translation>
    </message>
    <message id="WaitMessage">
        <source>Please wait…</source>
        <translation>Bitte warten…</translation>
    </message>
    <message id="WaitViewTypeLoadDataString">
        <source>Loading data…</source>
        <translation>Daten werden geladen…</translation>
    </message>
    <message id="WaitViewTypeLoadTransactionsString">
        <source>Loading transactions…</source>
        <translation>Buchungen werden geladen…</translation>
    </message>
    <message id="WaitViewTypeCalculateBalanceString">
        <source>Calculating balances…</source>
        <translation>Salden werden berechnet…</translation>
    </message>
    <message id="WaitViewTypeGenerateBudgetString">
        <source>Preparing the budget…</source>
        <translation>Budget wird erstellt…</translation>
    </message>
    <message id="WaitViewTypeGenerateReportString">
        <source>Preparing the report…</source>
        <translation>Bericht wird erstellt…</translation>
    </message>
    <message id="WaitViewTypeLoadCurrencyRateString">
        <source>Updating exchange rates…</source>
        <translation>Wechselkurse werden aktualisiert…</translation>
    </message>
    <message id="WaitViewTypeCreateBackupString">
        <source>Creating backup…</source>
        <translation>Sicherung wird erstellt…</translation>
    </message>
    <message id="WaitViewTypeRestoreBackupString">
        <source>Restoring backup…</source>
        <translation>Sicherung wird wiederhergestellt…</translation>
    </message>
    <message id="WaitViewTypeParseOfxString">
        <source>Reading statement…</source>
        <translation>Kontoauszug wird gelesen…</translation>
    </message>
    <message id="WaitViewTypeImportString">
        <source>Importing…</source>
        <translation>Import läuft…</translation>
    </message>
    <message id="WaitViewTypeSaveToBaseString">
        <source>Saving…</source>
        <translation>Wird gespeichert…</translation>
    </message>
    <message id="WaitViewTypeSearchString">
        <source>Searching…</source>
        <translation>Suche läuft…</translation>
    </message>
    <message id="WaitViewTypeExportString">
        <source>Exporting…</source>
        <translation>Export läuft…</translation>
    </message>
    <message id="WaitViewTypeSyncString">
        <source>Synchronizing…</source>
        <translation>Synchronisierung läuft…</translation>
    </message>
    <message id="WaitViewTypeLoadCurrencyString">
        <source>Loading currencies…</source>
        <translation>Währungen werden geladen…</translation>
    </message>
    <message id="WaitViewUpdateDataString">
        <source>Updating data…</source>
        <translation>Daten werden aktualisiert…</translation>
    </message>
    <message id="QIFDateFormatType">
        <source>QIF date format</source>
        <translation>QIF-Datumsformat</translation>
    </message>
    <message id="QuickenDateFormatTypeLite">
        <source>QIF style</source>
        <translation>QIF-Stil</translation>
    </message>
    <message id="RegionalSettingsDateFormatTypeLite">
        <source>Regional</source>
        <translation>Regional</translation>
    </message>
    <message id="DescriptionCellTitle">
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message id="SaveButtonTitle">
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message id="PayeeTitle">
        <source>Payee</source>
        <translation>Empfänger</translation>
    </message>
    <message id="BeginPeriodTitle">
        <source>Begin</source>
        <translation>Beginn</translation>
    </message>
    <message id="EndPeriodTitle">
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message id="ApplyButtonTitle">
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message id="FiltrTypeYearTitle">
        <source>Year</source>
        <translation>Jahr</translation>
    </message>
    <message id="CategoryIncome_1">
        <source>Salary</source>
        <translation>Gehalt</translation>
    </message>
    <message id="CategoryIncome_2">
        <source>Bonus</source>
        <translation>Bonus</translation>
    </message>
    <message id="CategoryIncome_3">
        <source>Interest</source>
        <translation>Zinsen</translation>
    </message>
    <message id="CategoryIncome_4">
        <source>Gifts received</source>
        <translation>Erhaltene Geschenke</translation>
    </message>
    <message id="CategoryIncome_5">
        <source>Rental income</source>
        <translation>Mieteinnahmen</translation>
    </message>
    <message id="CategoryIncome_6">
        <source>Investment income</source>
        <translation>Kapitalerträge</translation>
    </message>
    <message id="CategoryIncome_7">
        <source>Refunds</source>
        <translation>Erstattungen</translation>
    </message>
    <message id="CategoryIncome_8">
        <source>Other income</source>
        <translation>Sonstige Einnahmen</translation>
    </message>
    <message id="CategoryOutcome_1">
        <source>Food</source>
        <translation>Lebensmittel</translation>
    </message>
    <message id="CategoryOutcome_1_1">
        <source>Groceries</source>
        <translation>Einkäufe</translation>
    </message>
    <message id="CategoryOutcome_1_2">
        <source>Restaurants</source>
        <translation>Restaurants</translation>
    </message>
    <message id="CategoryOutcome_1_3">
        <source>Coffee &amp; snacks</source>
        <translation>Kaffee &amp; Snacks</translation>
    </message>
    <message id="CategoryOutcome_1_4">
        <source>Lunch at work</source>
        <translation>Mittagessen</translation>
    </message>
    <message id="CategoryOutcome_1_5">
        <source>Alcohol &amp; tobacco</source>
        <translation>Alkohol &amp; Tabak</translation>
    </message>
    <message id="CategoryOutcome_2">
        <source>Car</source>
        <translation>Auto</translation>
    </message>
    <message id="CategoryOutcome_2_1">
        <source>Fuel</source>
        <translation>Kraftstoff</translation>
    </message>
    <message id="CategoryOutcome_2_2">
        <source>Repairs &amp; service</source>
        <translation>Reparatur &amp; Wartung</translation>
    </message>
    <message id="CategoryOutcome_2_3">
        <source>Parking</source>
        <translation>Parken</translation>
    </message>
    <message id="CategoryOutcome_3">
        <source>Home</source>
        <translation>Wohnen</translation>
    </message>
    <message id="CategoryOutcome_3_1">
        <source>Rent</source>
        <translation>Miete</translation>
    </message>
    <message id="CategoryOutcome_3_2">
        <source>Furnishings</source>
        <translation>Einrichtung</translation>
    </message>
    <message id="CategoryOutcome_3_3">
        <source>Repairs</source>
        <translation>Reparaturen</translation>
    </message>
    <message id="CategoryOutcome_3_4">
        <source>Garden</source>
        <translation>Garten</translation>
    </message>
    <message id="CategoryOutcome_4">
        <source>Utilities</source>
        <translation>Nebenkosten</translation>
    </message>
    <message id="CategoryOutcome_4_1">
        <source>Electricity</source>
        <translation>Strom</translation>
    </message>
    <message id="CategoryOutcome_4_2">
        <source>Water</source>
        <translation>Wasser</translation>
    </message>
    <message id="CategoryOutcome_4_3">
        <source>Heating</source>
        <translation>Heizung</translation>
    </message>
    <message id="CategoryOutcome_4_4">
        <source>Phone &amp; internet</source>
        <translation>Telefon &amp; Internet</translation>
    </message>
    <message id="CategoryOutcome_5">
        <source>Insurance</source>
        <translation>Versicherungen</translation>
    </message>
    <message id="CategoryOutcome_6">
        <source>Health</source>
        <translation>Gesundheit</translation>
    </message>
    <message id="CategoryOutcome_6_1">
        <source>Doctor</source>
        <translation>Arzt</translation>
    </message>
    <message id="CategoryOutcome_6_2">
        <source>Pharmacy</source>
        <translation>Apotheke</translation>
    </message>
    <message id="CategoryOutcome_7">
        <source>Shopping</source>
        <translation>Einkaufen</translation>
    </message>
    <message id="CategoryOutcome_7_1">
        <source>Clothing</source>
        <translation>Kleidung</translation>
    </message>
    <message id="CategoryOutcome_7_2">
        <source>Shoes</source>
        <translation>Schuhe</translation>
    </message>
    <message id="CategoryOutcome_7_3">
        <source>Electronics</source>
        <translation>Elektronik</translation>
    </message>
    <message id="CategoryOutcome_7_4">
        <source>Household goods</source>
        <translation>Haushaltswaren</translation>
    </message>
    <message id="CategoryOutcome_8">
        <source>Education</source>
        <translation>Bildung</translation>
    </message>
    <message id="CategoryOutcome_8_1">
        <source>Tuition</source>
        <translation>Studiengebühren</translation>
    </message>
    <message id="CategoryOutcome_8_2">
        <source>Books</source>
        <translation>Bücher</translation>
    </message>
    <message id="CategoryOutcome_8_3">
        <source>Courses</source>
        <translation>Kurse</translation>
    </message>
    <message id="CategoryOutcome_9">
        <source>Leisure</source>
        <translation>Freizeit</translation>
    </message>
    <message id="CategoryOutcome_9_1">
        <source>Sports</source>
        <translation>Sport</translation>
    </message>
    <message id="CategoryOutcome_9_2">
        <source>Hobbies</source>
        <translation>Hobbys</translation>
    </message>
    <message id="CategoryOutcome_9_3">
        <source>Cinema &amp; theatre</source>
        <translation>Kino &amp; Theater</translation>
    </message>
    <message id="CategoryOutcome_9_4">
        <source>Music</source>
        <translation>Musik</translation>
    </message>
    <message id="CategoryOutcome_9_5">
        <source>Games</source>
        <translation>Spiele</translation>
    </message>
    <message id="CategoryOutcome_9_6">
        <source>Travel</source>
        <translation>Reisen</translation>
    </message>
    <message id="CategoryOutcome_9_7">
        <source>Hotels</source>
        <translation>Hotels</translation>
    </message>
    <message id="CategoryOutcome_9_8">
        <source>Books &amp; magazines</source>
        <translation>Bücher &amp; Zeitschriften</translation>
    </message>
    <message id="CategoryOutcome_9_9">
        <source>Pets</source>
        <translation>Haustiere</translation>
    </message>
    <message id="CategoryOutcome_9_10">
        <source>Events</source>
        <translation>Veranstaltungen</translation>
    </message>
    <message id="CategoryOutcome_10">
        <source>Family</source>
        <translation>Familie</translation>
    </message>
    <message id="CategoryOutcome_10_1">
        <source>Children</source>
        <translation>Kinder</translation>
    </message>
    <message id="CategoryOutcome_10_2">
        <source>Childcare</source>
        <translation>Kinderbetreuung</translation>
    </message>
    <message id="CategoryOutcome_10_3">
        <source>Gifts</source>
        <translation>Geschenke</translation>
    </message>
    <message id="CategoryOutcome_11">
        <source>Taxes &amp; fees</source>
        <translation>Steuern &amp; Gebühren</translation>
    </message>
    <message id="CategoryOutcome_11_1">
        <source>Taxes</source>
        <translation>Steuern</translation>
    </message>
    <message id="CategoryOutcome_11_2">
        <source>Fees</source>
        <translation>Gebühren</translation>
    </message>
    <message id="CategoryOutcome_12">
        <source>Finance</source>
        <translation>Finanzen</translation>
    </message>
    <message id="CategoryOutcome_12_1">
        <source>Loan repayment</source>
        <translation>Kreditrate</translation>
    </message>
    <message id="CategoryOutcome_12_2">
        <source>Bank charges</source>
        <translation>Bankgebühren</translation>
    </message>
    <message id="CategoryOutcome_13">
        <source>Other expenses</source>
        <translation>Sonstige Ausgaben</translation>
    </message>
    <message id="GeneralCurrencyGroupTitle">
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message id="ErrorEmptyGuideItem">
        <source>Please enter a name.</source>
        <translation>Bitte geben Sie einen Namen ein.</translation>
    </message>
    <message id="ErrorRepeatGuideItem">
        <source>An item with this name already exists.</source>
        <translation>Ein Eintrag mit diesem Namen existiert bereits.</translation>
    </message>
    <message id="DontSelectCurrentParentCategoryMessage">
        <source>A subcategory cannot be a parent category.</source>
        <translation>Eine Unterkategorie kann keine übergeordnete Kategorie sein.</translation>
    </message>
    <message id="CategoryParentNotComplite">
        <source>A subcategory must have the same type (income or expense) as its parent.</source>
        <translation>Eine Unterkategorie muss denselben Typ (Einnahme oder Ausgabe) haben wie ihre übergeordnete Kategorie.</translation>
    </message>
    <message id="CategoryIncomeImport">
        <source>Imported income</source>
        <translation>Importierte Einnahmen</translation>
    </message>
    <message id="CategoryOutcomeImport">
        <source>Imported expenses</source>
        <translation>Importierte Ausgaben</translation>
    </message>
    <message id="AutoBalanceAdjasment">
        <source>Automatic balance adjustment</source>
        <translation>Automatische Saldenanpassung</translation>
    </message>
    <message id="ValueCellTitle">
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message id="CountCellTitle">
        <source>Count</source>
        <translation>Anzahl</translation>
    </message>
    <message id="ProfileSettingsButtonTitle">
        <source>Settings of %1</source>
        <translation>Einstellungen von %1</translation>
    </message>
    <message id="WindowTitleWithProfile">
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
    <message id="CurrentAccountTitle">
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message id="RestoreBackupDialogTitle">
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message id="SyncLabelTitle">
        <source>Sync with another device</source>
        <translation>Mit anderem Gerät synchronisieren</translation>
    </message>
    <message id="UseiCloudLongTitle">
        <source>Sync profiles through the cloud</source>
        <translation>Profile über die Cloud synchronisieren</translation>
    </message>
    <message id="iCloudTuneTitle">
        <source>To sync, choose a folder that a sync program such as Nextcloud, Syncthing or Dropbox keeps in step between your computers.</source>
        <translation>Wählen Sie zum Synchronisieren einen Ordner, den ein Sync-Programm wie Nextcloud, Syncthing oder Dropbox zwischen Ihren Computern abgleicht.</translation>
    </message>
    <message id="ChooseCloudFolderButtonTitle">
        <source>Choose Folder…</source>
        <translation>Ordner wählen…</translation>
    </message>
    <message id="ChangeCloudFolderButtonTitle">
        <source>Change Folder…</source>
        <translation>Ordner ändern…</translation>
    </message>
    <message id="CloudFolderNotAvailableText">
        <source>Cloud folder not available</source>
        <translation>Cloud-Ordner nicht verfügbar</translation>
    </message>
    <message id="CloudFolderMissingMessage">
        <source>The folder “%1” does not exist.</source>
        <translation>Den Ordner „%1“ gibt es nicht.</translation>
    </message>
    <message id="CloudFolderReadOnlyMessage">
        <source>Dorvask cannot write to the folder “%1”.</source>
        <translation>Dorvask kann nicht in den Ordner „%1“ schreiben.</translation>
    </message>
    <message id="CloudFolderOwnDataMessage">
        <source>The folder “%1” holds Dorvask’s own data. Choose the folder that your sync program keeps in step.</source>
        <translation>Der Ordner „%1“ enthält die eigenen Daten von Dorvask. Wählen Sie den Ordner, den Ihr Sync-Programm abgleicht.</translation>
    </message>
    <message id="AboutMicroBlogButtonTitle">
        <source>Micro-blog</source>
        <translation>Mikroblog</translation>
    </message>
    <message id="AboutSocialNetworkButtonTitle">
        <source>Social network</source>
        <translation>Soziales Netzwerk</translation>
    </message>
    <message id="ChangesAlertMessage">
        <source>Enter the PIN of this profile to continue</source>
        <translation>Geben Sie die PIN dieses Profils ein, um fortzufahren</translation>
    </message>
    <message id="ProfileChangePIN">
        <source>Change PIN</source>
        <translation>PIN ändern</translation>
    </message>
    <message id="AccountConfirmPasswordPlaceholder">
        <source>Repeat new PIN</source>
        <translation>Neue PIN wiederholen</translation>
    </message>
    <message id="AccountOldPasswordPlaceholder">
        <source>Current PIN</source>
        <translation>Aktuelle PIN</translation>
    </message>
    <message id="ErrorAccountPasswordConfirmationMessage">
        <source>The PIN and its confirmation do not match.</source>
        <translation>PIN und Bestätigung stimmen nicht überein.</translation>
    </message>
    <message id="AccountTitle">
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message id="NewGuideItemDialogTitle">
        <source>New Item</source>
        <translation>Neuer Eintrag</translation>
    </message>
    <message id="GuideNameTitle">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="EmailButtonClick">
        <source>E-mail</source>
        <translation>E-Mail</translation>
    </message>
    <message id="DeleteItemButtonTitle">
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message id="RestoreItemButtonTitle">
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message id="ClassTypeName">
        <source>Classes</source>
        <translation>Klassen</translation>
    </message>
    <message id="TransactionTypeName">
        <source>Transaction Type</source>
        <translation>Buchungsart</translation>
    </message>
    <message id="MoreControllerTitle">
        <source>More</source>
        <translation>Mehr</translation>
    </message>
    <message id="AccountNameTitle">
        <source>Profile name</source>
        <translation>Profilname</translation>
    </message>
    <message id="AccountNamePlaceholder">
        <source>Profile name</source>
        <translation>Profilname</translation>
    </message>
    <message id="EnableRestorePassword">
        <source>Allow PIN recovery</source>
        <translation>PIN-Wiederherstellung erlauben</translation>
    </message>
    <message id="DescriptionRestorePassword">
        <source>If you forget your PIN, you can reset it by naming the account, amount and day of one of your transactions.</source>
        <translation>Wenn Sie Ihre PIN vergessen, können Sie sie zurücksetzen, indem Sie Konto, Betrag und Tag einer Ihrer Buchungen angeben.</translation>
    </message>
    <message id="DeleteAccountButtonTitle">
        <source>Delete profile</source>
        <translation>Profil löschen</translation>
    </message>
    <message id="DeleteAccountAlertMessage">
        <source>Enter the PIN to delete this profile</source>
        <translation>Geben Sie die PIN ein, um dieses Profil zu löschen</translation>
    </message>
    <message id="DeleteAccountiCloudAlertMessage">
        <source>The profile is also removed from the cloud on all your devices.</source>
        <translation>Das Profil wird auch aus der Cloud auf allen Ihren Geräten entfernt.</translation>
    </message>
    <message id="ErrorEmptyAccountNameMessage">
        <source>Please enter a profile name.</source>
        <translation>Bitte geben Sie einen Profilnamen ein.</translation>
    </message>
    <message id="ForgotText">
        <source>To reset your PIN, enter part of an account's name and the amount and day of one income or expense in it.</source>
        <translation>Um Ihre PIN zurückzusetzen, geben Sie einen Teil eines Kontonamens sowie Betrag und Tag einer Einnahme oder Ausgabe auf diesem Konto ein.</translation>
    </message>
    <message id="ResetPassword">
        <source>Reset PIN</source>
        <translation>PIN zurücksetzen</translation>
    </message>
    <message id="CashFlowCellName">
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message id="SumCellTitle">
        <source>Amount</source>
        <translation>Betrag</translation>
    </message>
    <message id="CurrencyTitle">
        <source>Currencies</source>
        <translation>Währungen</translation>
    </message>
    <message id="NeedToUpdate">
        <source>Rates not updated yet</source>
        <translation>Kurse noch nicht aktualisiert</translation>
    </message>
    <message id="LastUpdate">
        <source>Updated:</source>
        <translation>Aktualisiert:</translation>
    </message>
    <message id="FavoriteCurrencyGroupTitle">
        <source>Favourites</source>
        <translation>Favoriten</translation>
    </message>
    <message id="OtherCurrencyGroupTitle">
        <source>Other</source>
        <translation>Weitere</translation>
    </message>
    <message id="AddToFavorite">
        <source>Favourite</source>
        <translation>Favorit</translation>
    </message>
    <message id="SetAsBaseCurrency">
        <source>Use as base currency</source>
        <translation>Als Basiswährung verwenden</translation>
    </message>
    <message id="CurrencyErrorNullRate">
        <source>Enter a rate greater than zero.</source>
        <translation>Geben Sie einen Kurs größer als null ein.</translation>
    </message>
    <message id="ConvertorTitle">
        <source>Converter</source>
        <translation>Umrechner</translation>
    </message>
    <message id="OutputSumTitle">
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message id="CalculateButton">
        <source>Calculate</source>
        <translation>Berechnen</translation>
    </message>
    <message id="CategoryTypeName">
        <source>Categories</source>
        <translation>Kategorien</translation>
    </message>
    <message id="IncomeTitle">
        <source>Income</source>
        <translation>Einnahmen</translation>
    </message>
    <message id="OutcomeTitle">
        <source>Expense</source>
        <translation>Ausgaben</translation>
    </message>
    <message id="UnSelectMenuItem">
        <source>Unselect</source>
        <translation>Abwählen</translation>
    </message>
    <message id="OpenMenuItem">
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message id="CategoryListTip">
        <source>Click a category to choose it, or to open it when it has subcategories. Right-click a category to select, open or edit it.</source>
        <translation>Klicken Sie auf eine Kategorie, um sie auszuwählen oder, wenn sie Unterkategorien hat, zu öffnen. Klicken Sie mit der rechten Maustaste auf eine Kategorie, um sie auszuwählen, zu öffnen oder zu bearbeiten.</translation>
    </message>
    <message id="NoInternetConnection">
        <source>No Internet connection. Please check your network and try again.</source>
        <translation>Keine Internetverbindung. Bitte prüfen Sie Ihr Netzwerk und versuchen Sie es erneut.</translation>
    </message>
    <message id="DirectConnectUpdateDataMessage">
        <source>New transactions were downloaded from your bank.</source>
        <translation>Neue Buchungen wurden von Ihrer Bank geladen.</translation>
    </message>
    <message id="DirectConnectNoUpdateDataMessage">
        <source>There are no new transactions from your bank.</source>
        <translation>Es gibt keine neuen Buchungen von Ihrer Bank.</translation>
    </message>
    <message id="Wallet">
        <source>Wallet</source>
        <translation>Geldbörse</translation>
    </message>
    <message id="ErrorBankPasswordKeychainMessage">
        <source>The bank password could not be stored in the keychain. Nothing was changed; please make sure your keyring is unlocked and try again.</source>
        <translation>Das Bankpasswort konnte nicht im Schlüsselbund gespeichert werden. Es wurde nichts geändert; bitte prüfen Sie, ob Ihr Schlüsselbund entsperrt ist, und versuchen Sie es erneut.</translation>
    </message>
    <message id="AutoTransactionDescription">
        <source>Automatic transaction</source>
        <translation>Automatische Buchung</translation>
    </message>
    <message id="ClassTypeErrorMessage">
        <source>Choose a class for the transaction.</source>
        <translation>Wählen Sie eine Klasse für die Buchung.</translation>
    </message>
    <message id="TransactionErrorCashFlowText">
        <source>Choose an account.</source>
        <translation>Wählen Sie ein Konto.</translation>
    </message>
    <message id="TransactionErrorSecondCashFlowText">
        <source>Choose the account to transfer to.</source>
        <translation>Wählen Sie das Zielkonto der Überweisung.</translation>
    </message>
    <message id="TransactionErrorAssetsText">
        <source>Choose an asset account.</source>
        <translation>Wählen Sie ein Vermögenskonto.</translation>
    </message>
    <message id="TransactionErrorLiabilitiesText">
        <source>Choose a liability account.</source>
        <translation>Wählen Sie ein Verbindlichkeitskonto.</translation>
    </message>
    <message id="ParentCategoryUseError">
        <source>This category has subcategories. Choose one of its subcategories.</source>
        <translation>Diese Kategorie hat Unterkategorien. Wählen Sie eine ihrer Unterkategorien.</translation>
    </message>
    <message id="ErrorValidationTransactionTypeAndCategory">
        <source>The category does not fit the kind of transaction: choose an income category for income and an expense category for expenses.</source>
        <translation>Die Kategorie passt nicht zur Art der Buchung: Wählen Sie für Einnahmen eine Einnahmenkategorie und für Ausgaben eine Ausgabenkategorie.</translation>
    </message>
    <message id="NotCategory">
        <source>No category</source>
        <translation>Ohne Kategorie</translation>
    </message>
    <message id="CreditCardSumCellTitle">
        <source>Balance owed</source>
        <translation>Offener Betrag</translation>
    </message>
    <message id="IsClearedCellTitle">
        <source>Cleared</source>
        <translation>Abgeglichen</translation>
    </message>
    <message id="AvailableBalanceCellTitle">
        <source>Available</source>
        <translation>Verfügbar</translation>
    </message>
    <message id="BalanceTransHeaderObject">
        <source>Transaction</source>
        <translation>Buchung</translation>
    </message>
    <message id="LastImportedHeaderTitle">
        <source>Last import</source>
        <translation>Letzter Import</translation>
    </message>
    <message id="DuplicatesHeaderTitle">
        <source>Possible duplicates</source>
        <translation>Mögliche Duplikate</translation>
    </message>
    <message id="AssetsTitle">
        <source>Assets</source>
        <translation>Vermögen</translation>
    </message>
    <message id="LiabilitiesTitle">
        <source>Liabilities</source>
        <translation>Schulden</translation>
    </message>
    <message id="FiltrTypeAllTitle">
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message id="BalanceTotalTitle">
        <source>Net worth</source>
        <translation>Reinvermögen</translation>
    </message>
    <message id="BalanceCategoryCashFlow">
        <source>Cash and bank</source>
        <translation>Bargeld und Konten</translation>
    </message>
    <message id="BalanceCategoryCreditCard">
        <source>Credit cards</source>
        <translation>Kreditkarten</translation>
    </message>
    <message id="BalanceCategoryOtherTotalAssets">
        <source>Other assets</source>
        <translation>Sonstiges Vermögen</translation>
    </message>
    <message id="BalanceCategoryOtherLiabilities">
        <source>Other liabilities</source>
        <translation>Sonstige Verbindlichkeiten</translation>
    </message>
    <message id="SendByEmail">
        <source>Send by Email</source>
        <translation>Per E-Mail senden</translation>
    </message>
    <message id="SaveImageTitle">
        <source>Save to Pictures</source>
        <translation>In Bilder speichern</translation>
    </message>
    <message id="ResultNoErrorTitle">
        <source>Saved</source>
        <translation>Gespeichert</translation>
    </message>
    <message id="ResultErrorTitle">
        <source>That did not work</source>
        <translation>Das hat nicht geklappt</translation>
    </message>
    <message id="OpenDocumentButtonTitle">
        <source>Open Document</source>
        <translation>Dokument öffnen</translation>
    </message>
    <message id="BalanceSectionHelp_1">
        <source>Cash accounts: wallets, current and savings accounts you pay from.</source>
        <translation>Bargeldkonten: Geldbörsen, Giro- und Sparkonten, von denen Sie zahlen.</translation>
    </message>
    <message id="BalanceSectionHelp_5">
        <source>Credit cards: the available credit is the limit minus what you owe.</source>
        <translation>Kreditkarten: Der verfügbare Kredit ist das Limit abzüglich Ihrer Schulden.</translation>
    </message>
    <message id="BalanceSectionHelp_3">
        <source>Other assets: property, cars, investments and money owed to you.</source>
        <translation>Sonstiges Vermögen: Immobilien, Autos, Geldanlagen und Forderungen.</translation>
    </message>
    <message id="BalanceSectionHelp_4">
        <source>Other liabilities: loans, mortgages and other debts.</source>
        <translation>Sonstige Verbindlichkeiten: Darlehen, Hypotheken und andere Schulden.</translation>
    </message>
    <message id="FlowTypeDialogTitle">
        <source>Flow type</source>
        <translation>Flussart</translation>
    </message>
    <message id="FlowTypeInDialogItem">
        <source>Income</source>
        <translation>Einnahme</translation>
    </message>
    <message id="FlowTypeOutDialogItem">
        <source>Expense</source>
        <translation>Ausgabe</translation>
    </message>
    <message id="FlowTypeBothTitle">
        <source>Income and expense</source>
        <translation>Einnahmen und Ausgaben</translation>
    </message>
    <message id="FlowTypeInTitle">
        <source>Income</source>
        <translation>Einnahme</translation>
    </message>
    <message id="FlowTypeOutTitle">
        <source>Expense</source>
        <translation>Ausgabe</translation>
    </message>
    <message id="DefaultCashFlowTitle">
        <source>Default account</source>
        <translation>Standardkonto</translation>
    </message>
    <message id="ParentCategoryTitle">
        <source>Parent category</source>
        <translation>Übergeordnete Kategorie</translation>
    </message>
    <message id="SubCategoryNotComplite">
        <source>Some subcategories have a different flow type. Give them this category's flow type?</source>
        <translation>Einige Unterkategorien haben eine andere Flussart. Sollen sie die Flussart dieser Kategorie übernehmen?</translation>
    </message>
    <message id="DeleteAllPlanButtonTitle">
        <source>Delete all</source>
        <translation>Alle löschen</translation>
    </message>
    <message id="DeleteCurrentPlanButtonTitle">
        <source>Delete only this one</source>
        <translation>Nur diese löschen</translation>
    </message>
    <message id="DirectConnectBankTitle">
        <source>Bank connection</source>
        <translation>Bankverbindung</translation>
    </message>
    <message id="BalanceLinksText">
        <source>Links</source>
        <translation>Verknüpfungen</translation>
    </message>
    <message id="UseReconcileTitle">
        <source>Reconcile transactions</source>
        <translation>Buchungen abgleichen</translation>
    </message>
    <message id="CreditCardLimitCellTitle">
        <source>Credit limit</source>
        <translation>Kreditlimit</translation>
    </message>
    <message id="PeriodicityTitle">
        <source>Repeat</source>
        <translation>Wiederholung</translation>
    </message>
    <message id="WebPageTooLargeMessage">
        <source>The page is too large to show here.</source>
        <translation>Die Seite ist zu groß, um sie hier anzuzeigen.</translation>
    </message>
    <message id="InOutcomePeriodBeginTitle">
        <source>Begin date</source>
        <translation>Anfangsdatum</translation>
    </message>
    <message id="InOutcomePeriodEndTitle">
        <source>End date</source>
        <translation>Enddatum</translation>
    </message>
    <message id="ChangeBalanceMessageAssets">
        <source>Should this purchase also change the value of the asset account?</source>
        <translation>Soll dieser Kauf auch den Wert des Vermögenskontos ändern?</translation>
    </message>
    <message id="ChangeBalanceMessageLiabilities">
        <source>Should this loan also change the balance of the liability account?</source>
        <translation>Soll dieses Darlehen auch den Saldo des Verbindlichkeitskontos ändern?</translation>
    </message>
    <message id="TransactionErrorAssetsCurrencyText">
        <source>The asset account must have the same currency as the account.</source>
        <translation>Das Vermögenskonto muss dieselbe Währung wie das Konto haben.</translation>
    </message>
    <message id="TransactionErrorLiabilitiesCurrencyText">
        <source>The liability account must have the same currency as the account.</source>
        <translation>Das Verbindlichkeitskonto muss dieselbe Währung wie das Konto haben.</translation>
    </message>
    <message id="AssetsCellName">
        <source>Asset</source>
        <translation>Vermögenswert</translation>
    </message>
    <message id="LiabilitiesCellName">
        <source>Liability</source>
        <translation>Verbindlichkeit</translation>
    </message>
    <message id="SecondCachFlowCellName">
        <source>To account</source>
        <translation>Auf Konto</translation>
    </message>
    <message id="SecondSumCellTitle">
        <source>Amount received</source>
        <translation>Erhaltener Betrag</translation>
    </message>
    <message id="InterestTitle">
        <source>Interest</source>
        <translation>Zinsen</translation>
    </message>
    <message id="PrincipalTitle">
        <source>Principal</source>
        <translation>Tilgung</translation>
    </message>
    <message id="ExtraPaymentTitle">
        <source>Extra payment</source>
        <translation>Sondertilgung</translation>
    </message>
    <message id="CheckNumberCellTitle">
        <source>Cheque number</source>
        <translation>Schecknummer</translation>
    </message>
    <message id="PaidTitle">
        <source>Paid</source>
        <translation>Bezahlt</translation>
    </message>
    <message id="BillPayButtonTitle">
        <source>Mark as paid</source>
        <translation>Als bezahlt markieren</translation>
    </message>
    <message id="BillUnpayButtonTitle">
        <source>Mark as not paid</source>
        <translation>Als nicht bezahlt markieren</translation>
    </message>
    <message id="PeriodicityCellTitle">
        <source>Repeat</source>
        <translation>Wiederholung</translation>
    </message>
    <message id="TransactionClassTypeCellName">
        <source>Transaction</source>
        <translation>Buchung</translation>
    </message>
    <message id="ImagesSectionTitle">
        <source>Pictures</source>
        <translation>Bilder</translation>
    </message>
    <message id="SoundsSectionTitle">
        <source>Voice notes</source>
        <translation>Sprachnotizen</translation>
    </message>
    <message id="Today">
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message id="DuesoonTitle">
        <source>Due soon</source>
        <translation>Bald fällig</translation>
    </message>
    <message id="OverdueTitle">
        <source>Overdue</source>
        <translation>Überfällig</translation>
    </message>
    <message id="ReportItemOutcome">
        <source>Expense</source>
        <translation>Ausgaben</translation>
    </message>
    <message id="NotFoundMessage">
        <source>No transactions found</source>
        <translation>Keine Buchungen gefunden</translation>
    </message>
    <message id="DirectConnectTitle">
        <source>Direct Connect</source>
        <translation>Direktverbindung</translation>
    </message>
    <message id="DirectConnectOfferMessage">
        <source>None of your accounts downloads from its bank yet. Set up a direct connection to update your accounts with one click.</source>
        <translation>Noch lädt keines Ihrer Konten Daten von seiner Bank. Richten Sie eine Direktverbindung ein, um Ihre Konten mit einem Klick zu aktualisieren.</translation>
    </message>
    <message id="SetupTitle">
        <source>Set Up</source>
        <translation>Einrichten</translation>
    </message>
    <message id="DirectConnectShortDownloadMessage">
        <source>Downloading from your banks…</source>
        <translation>Daten werden von Ihren Banken geladen…</translation>
    </message>
    <message id="ShowTransactionsButtonTitle">
        <source>Show transactions</source>
        <translation>Buchungen anzeigen</translation>
    </message>
    <message id="IgnoreButtonTitle">
        <source>Ignore</source>
        <translation>Ignorieren</translation>
    </message>
    <message id="CreateAdjustmentTitle">
        <source>Create adjustment</source>
        <translation>Ausgleich buchen</translation>
    </message>
    <message id="ShowDuplicatesButtonTitle">
        <source>Show duplicates</source>
        <translation>Duplikate anzeigen</translation>
    </message>
    <message id="LoadedBalanceTitle">
        <source>Bank balance</source>
        <translation>Kontostand der Bank</translation>
    </message>
    <message id="CurrentBalalnceTitle">
        <source>Current balance</source>
        <translation>Aktueller Kontostand</translation>
    </message>
    <message id="AccountLastUpdateTitle">
        <source>Last update</source>
        <translation>Letzte Aktualisierung</translation>
    </message>
    <message id="NoUpdatesButtonTitle">
        <source>Never updated</source>
        <translation>Noch nie aktualisiert</translation>
    </message>
    <message id="NotPayee">
        <source>No payee</source>
        <translation>Ohne Empfänger</translation>
    </message>
    <message id="NotClassType">
        <source>No class</source>
        <translation>Ohne Klasse</translation>
    </message>
    <message id="OtherTitle">
        <source>Other</source>
        <translation>Sonstige</translation>
    </message>
    <message id="BalanceCategoryOtherAssets">
        <source>Other assets</source>
        <translation>Sonstige Vermögenswerte</translation>
    </message>
    <message id="FactTitle">
        <source>Actual</source>
        <translation>Ist</translation>
    </message>
    <message id="PlanTitle">
        <source>Plan</source>
        <translation>Plan</translation>
    </message>
    <message id="ReportDetailLabel">
        <source>Click for details</source>
        <translation>Für Details klicken</translation>
    </message>
    <message id="ReportFiltrTitle">
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message id="ReportListLabelTitle">
        <source>Reports</source>
        <translation>Berichte</translation>
    </message>
    <message id="ReportTypeAllTransactionsName">
        <source>Transactions</source>
        <translation>Buchungen</translation>
    </message>
    <message id="ReportTypeBalanceName">
        <source>Balance</source>
        <translation>Bilanz</translation>
    </message>
    <message id="ReportTypePlanFactInOutcomeName">
        <source>Plan vs. actual</source>
        <translation>Plan und Ist</translation>
    </message>
    <message id="ReportTypeBudgetName">
        <source>Budget cash flow</source>
        <translation>Budget-Cashflow</translation>
    </message>
    <message id="ReportTypeCashFlowHTMLName">
        <source>Cash flow table</source>
        <translation>Cashflow-Tabelle</translation>
    </message>
    <message id="BalanceReportTypeAssetCashFlow">
        <source>Asset cash flow</source>
        <translation>Cashflow der Vermögenswerte</translation>
    </message>
    <message id="FutureBalanceReportTitle">
        <source>Future balance</source>
        <translation>Künftiger Saldo</translation>
    </message>
    <message id="MergeDataTitle">
        <source>Merged</source>
        <translation>Zusammengefasst</translation>
    </message>
    <message id="PrintPieChartReportTitle">
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message id="ReplaceAccountMessageWithProfilesNameiCloudOn">
        <source>The profile “%1” will be replaced by this backup, here and in the shared folder, so the other devices of this account get it too (this computer: %2). Continue?</source>
        <translation>Das Profil „%1“ wird durch diese Sicherung ersetzt, hier und im gemeinsamen Ordner, sodass auch die anderen Geräte sie erhalten (dieser Computer: %2). Fortfahren?</translation>
    </message>
    <message id="ReplaceAccountMessageWithProfilesName">
        <source>The profile “%1” will be replaced by this backup. Continue?</source>
        <translation>Das Profil „%1“ wird durch diese Sicherung ersetzt. Fortfahren?</translation>
    </message>
    <message id="ReplaceSelectProfileWithProfile">
        <source>The profile “%1” will be restored from this backup. Continue?</source>
        <translation>Das Profil „%1“ wird aus dieser Sicherung wiederhergestellt. Fortfahren?</translation>
    </message>
    <message id="RestoreBackupIncompleteMessage">
        <source>This backup file is incomplete or damaged, so it cannot be restored. Your profile has not been changed.</source>
        <translation>Diese Sicherungsdatei ist unvollständig oder beschädigt und kann nicht wiederhergestellt werden. Ihr Profil wurde nicht verändert.</translation>
    </message>
    <message id="RestoreBackupCannotUnpackMessage">
        <source>The backup could not be unpacked: the disk may be full, or the documents folder cannot be written. Your profile has not been changed.</source>
        <translation>Die Sicherung konnte nicht entpackt werden: Möglicherweise ist der Datenträger voll, oder in den Dokumentenordner kann nicht geschrieben werden. Ihr Profil wurde nicht verändert.</translation>
    </message>
    <message id="RestoreRepairedBackupQuestion">
        <source>The database in this backup is damaged. %1 entries could be read and would be restored; these could not be read and would be missing: %2. Restore what could be read? If you answer No, your profile stays as it is.</source>
        <translation>Die Datenbank in dieser Sicherung ist beschädigt. %1 Einträge konnten gelesen werden und würden wiederhergestellt; diese konnten nicht gelesen werden und würden fehlen: %2. Das Lesbare wiederherstellen? Wenn Sie mit Nein antworten, bleibt Ihr Profil, wie es ist.</translation>
    </message>
    <message id="RestoreRepairedBackupAllReadQuestion">
        <source>The database in this backup was damaged and had to be rebuilt; all %1 of its entries could be read. Restore it? If you answer No, your profile stays as it is.</source>
        <translation>Die Datenbank in dieser Sicherung war beschädigt und musste neu aufgebaut werden; alle %1 Einträge konnten gelesen werden. Wiederherstellen? Wenn Sie mit Nein antworten, bleibt Ihr Profil, wie es ist.</translation>
    </message>
    <message id="RestoreDamagedBackupRefusedMessage">
        <source>The database in this backup is damaged, so it was not restored. Your profile has not been changed.</source>
        <translation>Die Datenbank in dieser Sicherung ist beschädigt; sie wurde daher nicht wiederhergestellt. Ihr Profil wurde nicht verändert.</translation>
    </message>
    <message id="AutoBackupLabel">
        <source>automatic</source>
        <translation>automatisch</translation>
    </message>
    <message id="BackupCreationSuccess">
        <source>The backup was created.</source>
        <translation>Die Sicherung wurde erstellt.</translation>
    </message>
    <message id="iTunesImportHelpText">
        <source>Backups are files ending in .back in the Dorvask documents folder. “Show in folder” opens that folder in your file manager: copy a backup from there to another computer or a safe place to keep it, or copy a backup file into it to see it in this list and restore it.</source>
        <translation>Sicherungen sind Dateien mit der Endung .back im Dorvask-Dokumentenordner. „Im Ordner zeigen“ öffnet diesen Ordner in Ihrem Dateimanager: Kopieren Sie eine Sicherung von dort auf einen anderen Computer oder an einen sicheren Ort, oder kopieren Sie eine Sicherungsdatei hinein, damit sie in dieser Liste erscheint und wiederhergestellt werden kann.</translation>
    </message>
    <message id="BackupNoFreeSpaceExceptionName">
        <source>Not enough free space</source>
        <translation>Nicht genug freier Speicher</translation>
    </message>
    <message id="BackupNoFreeSpaceExceptionMessage">
        <source>A backup needs free space of twice the profile's size. Free some space and try again.</source>
        <translation>Eine Sicherung braucht freien Speicher in doppelter Größe des Profils. Geben Sie Speicher frei und versuchen Sie es erneut.</translation>
    </message>
    <message id="CreateBackupAlertMessage">
        <source>Create a backup of</source>
        <translation>Sicherung erstellen von</translation>
    </message>
    <message id="NewBackupButtonTitle">
        <source>New backup</source>
        <translation>Neue Sicherung</translation>
    </message>
    <message id="CreateBackupButtonTitle">
        <source>Create</source>
        <translation>Erstellen</translation>
    </message>
    <message id="RestoreBackupButtonTitle">
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message id="DeleteBackupMessage">
        <source>Delete the backup</source>
        <translation>Sicherung löschen</translation>
    </message>
    <message id="iTunesButtonTitle">
        <source>Show in folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message id="SyncErrorTitle">
        <source>Synchronisation failed</source>
        <translation>Synchronisierung fehlgeschlagen</translation>
    </message>
    <message id="OldVersionSyncDevice">
        <source>The other computer runs another version of Dorvask. Update both to the same version and try again.</source>
        <translation>Auf dem anderen Computer läuft eine andere Version von Dorvask. Bringen Sie beide auf dieselbe Version und versuchen Sie es erneut.</translation>
    </message>
    <message id="SyncSuccess">
        <source>Synchronisation complete</source>
        <translation>Synchronisierung abgeschlossen</translation>
    </message>
    <message id="SyncCloseProfile">
        <source>The profile is opened again with the synchronised data.</source>
        <translation>Das Profil wird mit den synchronisierten Daten neu geöffnet.</translation>
    </message>
    <message id="FirstSyncQuestionTitle">
        <source>“%1” on this computer and “%2” on %3 were never synchronised with each other.</source>
        <translation>„%1“ auf diesem Computer und „%2“ auf %3 wurden noch nie miteinander synchronisiert.</translation>
    </message>
    <message id="SyncMerge">
        <source>Merge</source>
        <translation>Zusammenführen</translation>
    </message>
    <message id="SyncReplace">
        <source>Replace “%1” with “%2” (a backup is made first)</source>
        <translation>„%1“ durch „%2“ ersetzen (vorher wird gesichert)</translation>
    </message>
    <message id="SyncArchiveTitle">
        <source>Preparing data</source>
        <translation>Daten werden vorbereitet</translation>
    </message>
    <message id="SyncSendTitle">
        <source>Sending</source>
        <translation>Senden</translation>
    </message>
    <message id="SyncReceiveTitle">
        <source>Receiving</source>
        <translation>Empfangen</translation>
    </message>
    <message id="SyncUnarchiveTitle">
        <source>Merging data</source>
        <translation>Daten werden zusammengeführt</translation>
    </message>
    <message id="SyncHelpText">
        <source>Open this screen on the other computer too. Both must be on the same local network. Pick the other computer in the list, or type its address as host:port, and check that both screens show the same code.</source>
        <translation>Öffnen Sie diese Seite auch auf dem anderen Computer. Beide müssen im selben lokalen Netz sein. Wählen Sie den anderen Computer in der Liste oder geben Sie seine Adresse als Host:Port ein, und prüfen Sie, dass beide Bildschirme denselben Code zeigen.</translation>
    </message>
    <message id="SearchType">
        <source>Search for computers</source>
        <translation>Computer suchen</translation>
    </message>
    <message id="PeerPickerTitle">
        <source>Computers nearby</source>
        <translation>Computer in der Nähe</translation>
    </message>
    <message id="PeerPickerAddressPlaceholder">
        <source>host:port</source>
        <translation>Host:Port</translation>
    </message>
    <message id="PeerPickerConnect">
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message id="PeerPickerAccept">
        <source>%1 asks to synchronise with this computer. Accept?</source>
        <translation>%1 möchte sich mit diesem Computer synchronisieren. Annehmen?</translation>
    </message>
    <message id="PeerPickerCodeTitle">
        <source>Does the other computer show the code %1?</source>
        <translation>Zeigt der andere Computer den Code %1?</translation>
    </message>
    <message id="FirstSyncQuestionMessage">
        <source>Merge puts the data of both profiles together on both computers. Replace makes “%1” a copy of “%2”; a backup of “%1” is made first. Cancel ends the synchronisation on both computers.</source>
        <translation>Zusammenführen vereint die Daten beider Profile auf beiden Computern. Ersetzen macht „%1“ zu einer Kopie von „%2“; vorher wird eine Sicherung von „%1“ angelegt. Abbrechen beendet die Synchronisierung auf beiden Computern.</translation>
    </message>
    <message id="SyncThisProfile">
        <source>this profile</source>
        <translation>dieses Profil</translation>
    </message>
    <message id="SyncOtherProfile">
        <source>the other computer's profile</source>
        <translation>das Profil des anderen Computers</translation>
    </message>
    <message id="SyncOtherComputer">
        <source>the other computer</source>
        <translation>dem anderen Computer</translation>
    </message>
    <message id="PeerPickerOwnAddress">
        <source>The other computer can connect to this one at %1</source>
        <translation>Der andere Computer erreicht diesen unter %1</translation>
    </message>
    <message id="SyncFailedMessage">
        <source>The synchronisation stopped because of an error on this computer.</source>
        <translation>Die Synchronisierung wurde wegen eines Fehlers auf diesem Computer beendet.</translation>
    </message>
    <message id="SyncFailedByPeerMessage">
        <source>The synchronisation stopped because of an error on the other computer.</source>
        <translation>Die Synchronisierung wurde wegen eines Fehlers auf dem anderen Computer beendet.</translation>
    </message>
    <message id="SyncCancelledMessage">
        <source>You cancelled the synchronisation. Nothing was changed on either computer.</source>
        <translation>Sie haben die Synchronisierung abgebrochen. Auf keinem der beiden Computer wurde etwas geändert.</translation>
    </message>
    <message id="SyncCancelledByPeerMessage">
        <source>The synchronisation was cancelled on the other computer. Nothing was changed on either computer.</source>
        <translation>Die Synchronisierung wurde auf dem anderen Computer abgebrochen. Auf keinem der beiden Computer wurde etwas geändert.</translation>
    </message>
    <message id="SyncCodeRefusedMessage">
        <source>You said the codes differ, so the connection was closed. Nothing was changed.</source>
        <translation>Sie haben angegeben, dass die Codes verschieden sind; die Verbindung wurde getrennt. Es wurde nichts geändert.</translation>
    </message>
    <message id="SyncCodeRefusedByPeerMessage">
        <source>The other computer said the codes differ, so the connection was closed. Nothing was changed.</source>
        <translation>Auf dem anderen Computer wurde angegeben, dass die Codes verschieden sind; die Verbindung wurde getrennt. Es wurde nichts geändert.</translation>
    </message>
    <message id="SyncDeclinedByPeerMessage">
        <source>The other computer did not accept the connection. Nothing was changed.</source>
        <translation>Der andere Computer hat die Verbindung abgelehnt. Es wurde nichts geändert.</translation>
    </message>
    <message id="SyncConnectionLostMessage">
        <source>The connection to the other computer was lost. Nothing was changed.</source>
        <translation>Die Verbindung zum anderen Computer ist abgebrochen. Es wurde nichts geändert.</translation>
    </message>
    <message id="PeerPickerWaitingForAccept">
        <source>Waiting for %1 to accept…</source>
        <translation>Warten, bis %1 annimmt …</translation>
    </message>
    <message id="SyncPeerSilentMessage">
        <source>The other computer stopped answering. Nothing was changed here.</source>
        <translation>Der andere Computer antwortet nicht mehr. Hier wurde nichts geändert.</translation>
    </message>
    <message id="SyncIncompleteMessage">
        <source>Not everything the other computer sent arrived, so nothing was changed. Please synchronise again.</source>
        <translation>Nicht alles, was der andere Computer gesendet hat, ist angekommen; deshalb wurde nichts geändert. Bitte synchronisieren Sie erneut.</translation>
    </message>
    <message id="SyncIncompleteByPeerMessage">
        <source>Not everything this computer sent arrived on the other computer, so nothing was changed there. Please synchronise again.</source>
        <translation>Nicht alles, was dieser Computer gesendet hat, ist auf dem anderen Computer angekommen; dort wurde deshalb nichts geändert. Bitte synchronisieren Sie erneut.</translation>
    </message>
    <message id="SyncNotStoredMessage">
        <source>The changes of the other computer could not all be stored, so nothing was changed here.</source>
        <translation>Die Änderungen des anderen Computers konnten nicht alle gespeichert werden; hier wurde deshalb nichts geändert.</translation>
    </message>
    <message id="SyncNotStoredByPeerMessage">
        <source>The other computer could not store all changes of this one, so nothing was changed there.</source>
        <translation>Der andere Computer konnte nicht alle Änderungen dieses Computers speichern; dort wurde deshalb nichts geändert.</translation>
    </message>
    <message id="SyncLostAfterMergeMessage">
        <source>The connection to the other computer was lost after this computer had taken its changes. Please synchronise again so that the other computer takes the changes of this one.</source>
        <translation>Die Verbindung zum anderen Computer ist abgebrochen, nachdem dieser Computer dessen Änderungen übernommen hatte. Bitte synchronisieren Sie erneut, damit der andere Computer die Änderungen dieses Computers übernimmt.</translation>
    </message>
    <message id="SyncNoAnswerMessage">
        <source>The other computer did not answer. Check its address and that its synchronisation screen is open.</source>
        <translation>Der andere Computer antwortet nicht. Prüfen Sie seine Adresse und ob dort die Synchronisierungsseite geöffnet ist.</translation>
    </message>
    <message id="SyncBackupFailedMessage">
        <source>No backup of this profile could be made, so nothing was changed.</source>
        <translation>Von diesem Profil konnte keine Sicherung angelegt werden, daher wurde nichts geändert.</translation>
    </message>
    <message id="SyncBackupFailedByPeerMessage">
        <source>The other computer could not back up its profile, so nothing was changed.</source>
        <translation>Der andere Computer konnte sein Profil nicht sichern, daher wurde nichts geändert.</translation>
    </message>
    <message id="UpdateVersionMessage">
        <source>Changes from a newer version of Dorvask are waiting. Update Dorvask on this computer to receive them.</source>
        <translation>Änderungen aus einer neueren Dorvask-Version warten. Aktualisieren Sie Dorvask auf diesem Computer, um sie zu übernehmen.</translation>
    </message>
    <message id="HelpiPadLink">
        <source></source>
        <translation></translation>
    </message>
    <message id="WhatsNew">
        <source>This version brings the tools tab with the about page, the choice of the interface language and the pages for the program on your other devices.</source>
        <translation>Diese Version bringt den Werkzeuge-Reiter mit der Info-Seite, die Wahl der Sprache der Oberfläche und die Seiten zum Programm auf Ihren anderen Geräten.</translation>
    </message>
    <message id="GetDorvaskTitle">
        <source>Get Dorvask</source>
        <translation>Dorvask überall</translation>
    </message>
    <message id="GetDorvaskSubTitle">
        <source>for all your devices</source>
        <translation>für alle Ihre Geräte</translation>
    </message>
    <message id="GetDorvaskGetLinkTitle">
        <source>Get the link</source>
        <translation>Link holen</translation>
    </message>
    <message id="GetDorvaskDownloadedTitle">
        <source>You have it</source>
        <translation>Schon installiert</translation>
    </message>
    <message id="GetDorvaskMailBody">
        <source>Dorvask for %1: open this link on your %2 to get it.</source>
        <translation>Dorvask für %1: Öffnen Sie diesen Link auf Ihrem %2.</translation>
    </message>
    <message id="GetDorvaskMailTitle">
        <source>Dorvask for %1 – the link for your %2</source>
        <translation>Dorvask für %1 – der Link für Ihr %2</translation>
    </message>
    <message id="OfxTitle">
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message id="OfxSkipButtonTitle">
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message id="ExportPageTitle">
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message id="CopyrightText">
        <source>© Dorvask developers</source>
        <translation>© Dorvask-Entwickler</translation>
    </message>
    <message id="WhatsNewButtonTitle">
        <source>What's new</source>
        <translation>Neuigkeiten</translation>
    </message>
    <message id="HelpGuideButtonTitle">
        <source>Help guide</source>
        <translation>Hilfe</translation>
    </message>
    <message id="FeedbackButtonTitle">
        <source>Feedback and support</source>
        <translation>Feedback und Support</translation>
    </message>
    <message id="OtherAppsTitleiPad">
        <source>Dorvask on the web</source>
        <translation>Dorvask im Web</translation>
    </message>
    <message id="LanguageChangeTitle">
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message id="LanguageTitle">
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message id="ContactImproveLocalizationTitle">
        <source>Help us improve the translation</source>
        <translation>Helfen Sie uns bei der Übersetzung</translation>
    </message>
    <message id="ReviewPrompterText">
        <source>Do you like Dorvask? Please take a moment to rate it. Thank you for your support!</source>
        <translation>Gefällt Ihnen Dorvask? Bitte nehmen Sie sich einen Moment Zeit für eine Bewertung. Danke für Ihre Unterstützung!</translation>
    </message>
    <message id="ReviewPrompterRateButtonTitle">
        <source>Rate Dorvask</source>
        <translation>Dorvask bewerten</translation>
    </message>
    <message id="ReviewPrompterLaterButtonTitle">
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message id="WhatsNewVersionTitle">
        <source>What's new in version</source>
        <translation>Neu in Version</translation>
    </message>
    <message id="LikeUpdateTitle">
        <source>Do you like this update?</source>
        <translation>Gefällt Ihnen dieses Update?</translation>
    </message>
    <message id="iCloudForDorvaskTitle">
        <source>Dorvask in the cloud</source>
        <translation>Dorvask in der Cloud</translation>
    </message>
    <message id="iCloudFirstRunText">
        <source>Keep your profiles in a cloud folder and have them on every computer you use.</source>
        <translation>Bewahren Sie Ihre Profile in einem Cloud-Ordner auf und nutzen Sie sie auf jedem Ihrer Computer.</translation>
    </message>
    <message id="UseiCloudTitle">
        <source>Use the cloud</source>
        <translation>Cloud verwenden</translation>
    </message>
    <message id="SeveralTitle">
        <source>Several</source>
        <translation>Mehrere</translation>
    </message>
    <message id="ReportGroup">
        <source>Grouping</source>
        <translation>Gruppierung</translation>
    </message>
    <message id="ReportTransactionClearedCellName">
        <source>Cleared state</source>
        <translation>Abgleichstatus</translation>
    </message>
    <message id="ReportTransactionClearedOffName">
        <source>Not cleared</source>
        <translation>Nicht abgeglichen</translation>
    </message>
    <message id="InOutcomeTotalTitle">
        <source>Total</source>
        <translation>Gesamt</translation>
    </message>
    <message id="OfxDuplicateTitle">
        <source>Possible duplicate</source>
        <translation>Mögliches Duplikat</translation>
    </message>
    <message id="NotSelectTransactionForImport">
        <source>Choose at least one transaction to import.</source>
        <translation>Wählen Sie mindestens eine Buchung zum Import aus.</translation>
    </message>
    <message id="OfxFileUnreadableMessage">
        <source>The statement file could not be read.</source>
        <translation>Die Kontoauszugsdatei konnte nicht gelesen werden.</translation>
    </message>
    <message id="OfxFileNotStatementMessage">
        <source>This file holds no bank or credit card statement.</source>
        <translation>Diese Datei enthält keinen Bank- oder Kreditkartenauszug.</translation>
    </message>
    <message id="OfxFileBankErrorMessage">
        <source>The bank reported error %1: %2</source>
        <translation>Die Bank meldete den Fehler %1: %2</translation>
    </message>
    <message id="OfxFileSeveralStatementsMessage">
        <source>This file holds several statements that cannot be told apart.</source>
        <translation>Diese Datei enthält mehrere Auszüge, die sich nicht unterscheiden lassen.</translation>
    </message>
    <message id="OfxFileCharsetMessage">
        <source>The statement file is written in a character set that cannot be read.</source>
        <translation>Die Kontoauszugsdatei ist in einem Zeichensatz geschrieben, der nicht gelesen werden kann.</translation>
    </message>
    <message id="OfxFileDamagedMessage">
        <source>The statement file is damaged or incomplete.</source>
        <translation>Die Kontoauszugsdatei ist beschädigt oder unvollständig.</translation>
    </message>
    <message id="OfxFileOverlongTagMessage">
        <source>The statement file is damaged: it holds a tag that is far too long.</source>
        <translation>Die Kontoauszugsdatei ist beschädigt: Sie enthält ein viel zu langes Element.</translation>
    </message>
    <message id="OfxFileBadAmountMessage">
        <source>The statement file is damaged: the amount of transaction %1 cannot be read.</source>
        <translation>Die Kontoauszugsdatei ist beschädigt: Der Betrag der Buchung %1 kann nicht gelesen werden.</translation>
    </message>
    <message id="OfxFileUndatedRowMessage">
        <source>The statement file is damaged: transaction %1 has no date.</source>
        <translation>Die Kontoauszugsdatei ist beschädigt: Die Buchung %1 hat kein Datum.</translation>
    </message>
    <message id="OfxFileBadBalanceMessage">
        <source>The statement file is damaged: its balance cannot be read.</source>
        <translation>Die Kontoauszugsdatei ist beschädigt: Ihr Saldo kann nicht gelesen werden.</translation>
    </message>
    <message id="OfxFileNoAccountMessage">
        <source>This statement names no account number.</source>
        <translation>Dieser Auszug nennt keine Kontonummer.</translation>
    </message>
    <message id="OfxFileNoTransactionListMessage">
        <source>This statement holds no transaction list.</source>
        <translation>Dieser Auszug enthält keine Buchungsliste.</translation>
    </message>
    <message id="OfxFileBalancesOnlyMessage">
        <source>This statement holds balances only, no transactions.</source>
        <translation>Dieser Auszug enthält nur Salden, keine Buchungen.</translation>
    </message>
    <message id="OfxFileUnknownRowsMessage">
        <source>The statement file is damaged: its transactions cannot be read.</source>
        <translation>Die Kontoauszugsdatei ist beschädigt: Ihre Buchungen können nicht gelesen werden.</translation>
    </message>
    <message id="iCloudSettingsOffTitle">
        <source>The cloud is off</source>
        <translation>Die Cloud ist aus</translation>
    </message>
    <message id="iCloudSettingsOffMessage">
        <source>The cloud was switched off for the profiles on %1. What should happen to the profiles on this computer?</source>
        <translation>Die Cloud wurde für die Profile auf %1 ausgeschaltet. Was soll mit den Profilen auf diesem Computer geschehen?</translation>
    </message>
    <message id="iCloudSettingsOffContinueButtonTitle">
        <source>Keep using the cloud</source>
        <translation>Cloud weiter nutzen</translation>
    </message>
    <message id="iCloudSettingsOffKeepButtonTitle">
        <source>Keep the profiles on %1</source>
        <translation>Profile auf %1 behalten</translation>
    </message>
    <message id="iCloudSettingsOffDeleteButtonTitle">
        <source>Delete the profiles from %1</source>
        <translation>Profile von %1 löschen</translation>
    </message>
    <message id="ErrorDownloadingiCloudData">
        <source>Some cloud data could not be read</source>
        <translation>Einige Daten der Cloud konnten nicht gelesen werden</translation>
    </message>
    <message id="DownloadingiCloudData">
        <source>Loading data from the cloud…</source>
        <translation>Daten werden aus der Cloud geladen…</translation>
    </message>
    <message id="CloudFolderNotAvailable">
        <source>cloud folder not available</source>
        <translation>Cloud-Ordner nicht verfügbar</translation>
    </message>
    <message id="CloudFolderWriteErrorText">
        <source>Cannot write to the cloud folder: %1</source>
        <translation>In den Cloud-Ordner kann nicht geschrieben werden: %1</translation>
    </message>
    <message id="CloudReceivingText">
        <source>Receiving %1 changes…</source>
        <translation>%1 Änderungen werden empfangen…</translation>
    </message>
    <message id="CloudSendingText">
        <source>Sending %1 changes…</source>
        <translation>%1 Änderungen werden gesendet…</translation>
    </message>
    <message id="CloudInStepText">
        <source>In step with the cloud folder</source>
        <translation>Mit dem Cloud-Ordner abgeglichen</translation>
    </message>
    <message id="ChooseCloudFolderTitle">
        <source>Choose the cloud folder</source>
        <translation>Cloud-Ordner wählen</translation>
    </message>
    <message id="CurrentAccountDeleteFromiCloud">
        <source>This profile was deleted on another computer.</source>
        <translation>Dieses Profil wurde auf einem anderen Computer gelöscht.</translation>
    </message>
    <message id="CurrentAccountMergeWithiCloud">
        <source>The profile's data from the cloud could not be opened. The profile will be loaded again.</source>
        <translation>Die Daten des Profils aus der Cloud konnten nicht geöffnet werden. Das Profil wird neu geladen.</translation>
    </message>
    <message id="CurrentAccountReplaceFromiCloud">
        <source>A backup was restored into this profile on another computer. This computer now shows the restored data.</source>
        <translation>Auf einem anderen Computer wurde eine Sicherung in dieses Profil zurückgespielt. Dieser Computer zeigt jetzt die zurückgespielten Daten.</translation>
    </message>
    <message id="OfxNoSecondCashFlowTitle">
        <source>Choose the other account of the transfer.</source>
        <translation>Wählen Sie das Gegenkonto der Umbuchung.</translation>
    </message>
    <message id="OfxNoAssetsError">
        <source>Choose the asset account of the transaction.</source>
        <translation>Wählen Sie das Anlagekonto der Buchung.</translation>
    </message>
    <message id="OfxNoLiabilitiesError">
        <source>Choose the liability account of the transaction.</source>
        <translation>Wählen Sie das Verbindlichkeitskonto der Buchung.</translation>
    </message>
    <message id="OfxNoCashFlowTitleCell">
        <source>Choose the account of the transaction.</source>
        <translation>Wählen Sie das Konto der Buchung.</translation>
    </message>
    <message id="OutcomeCellName">
        <source>Expense</source>
        <translation>Ausgaben</translation>
    </message>
    <message id="ErrorDirectConnectHeader">
        <source>The statement could not be downloaded from your bank.</source>
        <translation>Der Kontoauszug konnte nicht von Ihrer Bank abgerufen werden.</translation>
    </message>
    <message id="DirectConnectSignonInvalidMessage">
        <source>The bank did not accept your user ID or password. Please check both in the account's direct-connect settings.</source>
        <translation>Die Bank hat Ihre Benutzerkennung oder Ihr Passwort nicht angenommen. Bitte prüfen Sie beides in den Direktverbindungs-Einstellungen des Kontos.</translation>
    </message>
    <message id="DirectConnectAccountInUse">
        <source>Your bank account is in use by another session. Please wait a few minutes and try again.</source>
        <translation>Ihr Bankkonto wird gerade von einer anderen Sitzung verwendet. Bitte warten Sie einige Minuten und versuchen Sie es erneut.</translation>
    </message>
    <message id="DirectConnectUserLockout">
        <source>Your bank has locked your user ID. Please contact your bank to have it unlocked.</source>
        <translation>Ihre Bank hat Ihre Benutzerkennung gesperrt. Bitte wenden Sie sich an Ihre Bank, um sie entsperren zu lassen.</translation>
    </message>
    <message id="DirectConnectDateTooFarInFuture">
        <source>The bank refused the start date of the download because it lies in the future. Please choose an earlier date in the account's direct-connect settings.</source>
        <translation>Die Bank hat das Startdatum des Abrufs abgelehnt, weil es in der Zukunft liegt. Bitte wählen Sie in den Direktverbindungs-Einstellungen des Kontos ein früheres Datum.</translation>
    </message>
    <message id="DirectConnectAccountNotFoundMessage">
        <source>The bank could not find this account. Please choose the account again in the direct-connect settings.</source>
        <translation>Die Bank konnte dieses Konto nicht finden. Bitte wählen Sie das Konto in den Direktverbindungs-Einstellungen erneut aus.</translation>
    </message>
    <message id="DirectConnectOfxDisabled">
        <source>Your bank has not enabled downloads into finance programs (OFX direct connect) for you. Please ask your bank to enable them.</source>
        <translation>Ihre Bank hat den Abruf in Finanzprogramme (OFX-Direktverbindung) für Sie nicht freigeschaltet. Bitte wenden Sie sich an Ihre Bank, um ihn freischalten zu lassen.</translation>
    </message>
    <message id="ErrorDirectConnectUnknown">
        <source>The bank reported an unknown error.</source>
        <translation>Die Bank hat einen unbekannten Fehler gemeldet.</translation>
    </message>
    <message id="ErrorDirectConnectFooter">
        <source>Would you like to send us an error report so that we can fix this problem?</source>
        <translation>Möchten Sie uns einen Fehlerbericht senden, damit wir das Problem beheben können?</translation>
    </message>
    <message id="DirectConnectPasswordRequest">
        <source>Please enter the password of your bank login.</source>
        <translation>Bitte geben Sie das Passwort Ihres Bankzugangs ein.</translation>
    </message>
    <message id="PasswordCellTitle">
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message id="ErrorEmptyItem">
        <source>Please fill in “%1”.</source>
        <translation>Bitte füllen Sie „%1“ aus.</translation>
    </message>
    <message id="FIIDCellTitle">
        <source>FI Id</source>
        <translation>FI-Kennung</translation>
    </message>
    <message id="FIOrgCellTitle">
        <source>FI Organization</source>
        <translation>FI-Organisation</translation>
    </message>
    <message id="FIUrlCellTitle">
        <source>FI URL</source>
        <translation>FI-Adresse</translation>
    </message>
    <message id="DirectConnectEmptyPasswordMessage">
        <source>Enter the password of your online banking to download from your bank.</source>
        <translation>Geben Sie das Passwort Ihres Onlinebankings ein, um von Ihrer Bank herunterzuladen.</translation>
    </message>
    <message id="BudgetReportInfoItem_1">
        <source>Planned income</source>
        <translation>Geplante Einnahmen</translation>
    </message>
    <message id="BudgetReportInfoItem_2">
        <source>Actual income</source>
        <translation>Tatsächliche Einnahmen</translation>
    </message>
    <message id="BudgetReportInfoItem_3">
        <source>Planned expenses</source>
        <translation>Geplante Ausgaben</translation>
    </message>
    <message id="BudgetReportInfoItem_4">
        <source>Actual expenses</source>
        <translation>Tatsächliche Ausgaben</translation>
    </message>
    <message id="BudgetReportInfoItem_5">
        <source>Planned balance</source>
        <translation>Geplanter Saldo</translation>
    </message>
    <message id="BudgetReportInfoItem_6">
        <source>Actual balance</source>
        <translation>Tatsächlicher Saldo</translation>
    </message>
    <message id="CashFlowSubItemIncome">
        <source>Income</source>
        <translation>Einnahmen</translation>
    </message>
    <message id="CashFlowSubItemOutcome">
        <source>Expense</source>
        <translation>Ausgaben</translation>
    </message>
    <message id="CashFlowSubItemCompoundedTotal">
        <source>Running balance</source>
        <translation>Laufender Saldo</translation>
    </message>
    <message id="OfxParseError">
        <source>This statement file cannot be imported.</source>
        <translation>Diese Kontoauszugsdatei kann nicht importiert werden.</translation>
    </message>
    <message id="OfxParseErrorSeveralStatements">
        <source>It holds several statements of one account that cannot be told apart.</source>
        <translation>Sie enthält mehrere Auszüge eines Kontos, die sich nicht auseinanderhalten lassen.</translation>
    </message>
    <message id="OfxParseErrorCharset">
        <source>It is written in a character set that cannot be read.</source>
        <translation>Sie ist in einem Zeichensatz geschrieben, der nicht gelesen werden kann.</translation>
    </message>
    <message id="OfxParseErrorBadRow">
        <source>Transaction %1 cannot be read.</source>
        <translation>Buchung %1 kann nicht gelesen werden.</translation>
    </message>
    <message id="OfxImported">
        <source>Imported</source>
        <translation>Importiert</translation>
    </message>
    <message id="NewOfxTitle">
        <source>Not imported</source>
        <translation>Nicht importiert</translation>
    </message>
    <message id="OfxReplaceDialogText">
        <source>Some of the chosen transactions were imported before. Replace them with the statement's version or skip them?</source>
        <translation>Einige der gewählten Buchungen wurden bereits importiert. Sollen sie durch die Fassung des Auszugs ersetzt oder übersprungen werden?</translation>
    </message>
    <message id="OfxReplaceButtonTite">
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message id="OfxTransactionChangeMessage">
        <source>You changed some transactions. Import them now?</source>
        <translation>Sie haben Buchungen geändert. Jetzt importieren?</translation>
    </message>
    <message id="SelectAllButton">
        <source>Select all</source>
        <translation>Alle auswählen</translation>
    </message>
    <message id="DeselectAllButton">
        <source>Deselect all</source>
        <translation>Alle abwählen</translation>
    </message>
    <message id="OfxImportButtonTitle">
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message id="OfxNoAssetsTitle">
        <source>Choose the asset account</source>
        <translation>Anlagekonto wählen</translation>
    </message>
    <message id="OfxNoLiabilitiesTitle">
        <source>Choose the liability</source>
        <translation>Verbindlichkeit wählen</translation>
    </message>
    <message id="TapToSelectTitle">
        <source>Click to choose</source>
        <translation>Zum Auswählen klicken</translation>
    </message>
    <message id="BalanceAfterImported">
        <source>Balance after the import</source>
        <translation>Saldo nach dem Import</translation>
    </message>
    <message id="OfxImportHelpText">
        <source>Statement files are files ending in .ofx or .qfx, downloaded from your bank's website. Choose “Open File…” to take one from wherever you saved it, or open it with Dorvask from your file manager: a copy goes into the Dorvask documents folder, and every statement file there shows in this list to be imported.</source>
        <translation>Kontoauszugsdateien sind Dateien mit der Endung .ofx oder .qfx, die Sie von der Website Ihrer Bank laden. Wählen Sie „Datei öffnen…“, um eine von dort zu holen, wo Sie sie gespeichert haben, oder öffnen Sie sie im Dateimanager mit Dorvask: Eine Kopie kommt in den Dokumentenordner von Dorvask, und jede Kontoauszugsdatei dort erscheint in dieser Liste zum Import.</translation>
    </message>
    <message id="OfxOpenFileButtonTitle">
        <source>Open File…</source>
        <translation>Datei öffnen…</translation>
    </message>
    <message id="OfxOpenFileDialogTitle">
        <source>Open a Statement File</source>
        <translation>Kontoauszugsdatei öffnen</translation>
    </message>
    <message id="OfxOpenFileStatementFilter">
        <source>Statement files</source>
        <translation>Kontoauszugsdateien</translation>
    </message>
    <message id="OfxOpenFileAllFilter">
        <source>All files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message id="OfxOpenFileRefusedMessage">
        <source>“%1” cannot be imported: only statement files ending in .ofx or .qfx that can be read are.</source>
        <translation>„%1“ kann nicht importiert werden: Importiert werden nur lesbare Kontoauszugsdateien mit der Endung .ofx oder .qfx.</translation>
    </message>
    <message id="OfxAccountKindDiffersMessage">
        <source>This statement is for %1, but “%2” is %3. Import it into “%2” all the same?</source>
        <translation>Dieser Kontoauszug ist für %1, „%2“ ist aber %3. Trotzdem in „%2“ importieren?</translation>
    </message>
    <message id="OfxAccountKindChecking">
        <source>a checking account</source>
        <translation>ein Girokonto</translation>
    </message>
    <message id="OfxAccountKindSavings">
        <source>a savings account</source>
        <translation>ein Sparkonto</translation>
    </message>
    <message id="OfxAccountKindMoneyMarket">
        <source>a money market account</source>
        <translation>ein Geldmarktkonto</translation>
    </message>
    <message id="OfxAccountKindCreditLine">
        <source>a line of credit</source>
        <translation>eine Kreditlinie</translation>
    </message>
    <message id="OfxAccountKindDeposit">
        <source>a certificate of deposit</source>
        <translation>ein Festgeldkonto</translation>
    </message>
    <message id="OfxAccountKindCreditCard">
        <source>a credit card</source>
        <translation>eine Kreditkarte</translation>
    </message>
    <message id="OfxAccountKindBank">
        <source>a bank account</source>
        <translation>ein Bankkonto</translation>
    </message>
    <message id="OfxAccountKindCash">
        <source>a bank or cash account</source>
        <translation>ein Bank- oder Bargeldkonto</translation>
    </message>
    <message id="PossibleDuplicateTransactionTitle">
        <source>Possible duplicate transaction</source>
        <translation>Mögliche doppelte Buchung</translation>
    </message>
    <message id="CurrentValue">
        <source>Current value</source>
        <translation>Aktueller Wert</translation>
    </message>
    <message id="Equity">
        <source>Equity</source>
        <translation>Eigenkapital</translation>
    </message>
    <message id="Inflows">
        <source>Inflows</source>
        <translation>Zuflüsse</translation>
    </message>
    <message id="Outflows">
        <source>Outflows</source>
        <translation>Abflüsse</translation>
    </message>
    <message id="OverAllTotal">
        <source>Overall total</source>
        <translation>Gesamtsumme</translation>
    </message>
    <message id="Message successfully sent">
        <source>The message was handed to your mail program.</source>
        <translation>Die Nachricht wurde an Ihr E-Mail-Programm übergeben.</translation>
    </message>
    <message id="BankCellTitle">
        <source>Bank</source>
        <translation>Bank</translation>
    </message>
    <message id="FIBrokerIdCellTitle">
        <source>Broker Id</source>
        <translation>Broker-ID</translation>
    </message>
    <message id="ErrorDublicateItem">
        <source>The “%1” you entered already exists. Please enter another one.</source>
        <translation>„%1“ gibt es bereits. Bitte geben Sie etwas anderes ein.</translation>
    </message>
    <message id="HelpDirectConnectiPadLink">
        <source>%1/help/direct-connect.html</source>
        <translation>%1/help/direct-connect.html</translation>
    </message>
    <message id="BankSearchPlaceholder">
        <source>Search banks</source>
        <translation>Banken suchen</translation>
    </message>
    <message id="ReportItemOutcomePlan">
        <source>Planned expense</source>
        <translation>Geplante Ausgaben</translation>
    </message>
    <message id="ReportItemIncomePlan">
        <source>Planned income</source>
        <translation>Geplante Einnahmen</translation>
    </message>
    <message id="ReportItemOutcomeFact">
        <source>Actual expense</source>
        <translation>Tatsächliche Ausgaben</translation>
    </message>
    <message id="ReportItemIncomeFact">
        <source>Actual income</source>
        <translation>Tatsächliche Einnahmen</translation>
    </message>
    <message id="DirectConnectSettingsCellTitle">
        <source>Direct Connect Settings</source>
        <translation>Direct-Connect-Einstellungen</translation>
    </message>
    <message id="UserCellTitle">
        <source>User ID</source>
        <translation>Benutzerkennung</translation>
    </message>
    <message id="AccountCellTitle">
        <source>Bank account</source>
        <translation>Bankkonto</translation>
    </message>
    <message id="UpdateDateCellTitle">
        <source>Download from</source>
        <translation>Abrufen ab</translation>
    </message>
    <message id="UseDirectConnectCellTitle">
        <source>Use Direct Connect</source>
        <translation>Direct Connect verwenden</translation>
    </message>
    <message id="PrivacyTitle">
        <source>Privacy notice</source>
        <translation>Datenschutzhinweis</translation>
    </message>
    <message id="AllDatesText">
        <source>All dates</source>
        <translation>Alle Daten</translation>
    </message>
    <message id="ErrorIncorrectDate">
        <source>The date cannot lie in the future.</source>
        <translation>Das Datum darf nicht in der Zukunft liegen.</translation>
    </message>
    <message id="ExportWriteErrorMessage">
        <source>The export file could not be written.</source>
        <translation>Die Exportdatei konnte nicht geschrieben werden.</translation>
    </message>
    <message id="EMailReportText">
        <source>%1 report</source>
        <translation>Bericht aus %1</translation>
    </message>
    <message id="iTunesExportSuccessfull">
        <source>The export files are in the documents folder.</source>
        <translation>Die Exportdateien liegen im Dokumentenordner.</translation>
    </message>
    <message id="ShowInFolderButtonTitle">
        <source>Show in Folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message id="QuickenDateFormatType">
        <source>QIF style</source>
        <translation>QIF-Stil</translation>
    </message>
    <message id="RegionalSettingsDateFormatType">
        <source>Regional</source>
        <translation>Regional</translation>
    </message>
    <message id="AccountTypeCash">
        <source>Cash</source>
        <translation>Bargeld</translation>
    </message>
    <message id="AccountTypeBank">
        <source>Bank</source>
        <translation>Bank</translation>
    </message>
    <message id="AccountTypeCCard">
        <source>Credit card</source>
        <translation>Kreditkarte</translation>
    </message>
    <message id="AccountTypeCellName">
        <source>QIF account type</source>
        <translation>QIF-Kontotyp</translation>
    </message>
    <message id="ExportTypeTitle">
        <source>Export format</source>
        <translation>Exportformat</translation>
    </message>
    <message id="ExportMethodTitle">
        <source>Send to</source>
        <translation>Senden an</translation>
    </message>
    <message id="ExportDocumentsFolderTitle">
        <source>Documents folder</source>
        <translation>Dokumentenordner</translation>
    </message>
    <message id="iTunesExportHelpText">
        <source>“Documents folder” leaves the export files in the Dorvask documents folder, from where you can open them or copy them to another computer. “E-mail” attaches them to a new message in your mail program.</source>
        <translation>„Dokumentenordner“ legt die Exportdateien im Dorvask-Dokumentenordner ab; dort können Sie sie öffnen oder auf einen anderen Computer kopieren. „E-Mail“ hängt sie an eine neue Nachricht in Ihrem E-Mail-Programm an.</translation>
    </message>
    <message id="PrintReportErrorMessage">
        <source>The report could not be printed.</source>
        <translation>Der Bericht konnte nicht gedruckt werden.</translation>
    </message>
    <message id="PrintReportPrinterErrorMessage">
        <source>The printer stopped taking pages, so the report was not printed. Check that the printer is switched on and connected, then print again.</source>
        <translation>Der Drucker hat keine Seiten mehr angenommen, daher wurde der Bericht nicht gedruckt. Prüfen Sie, ob der Drucker eingeschaltet und verbunden ist, und drucken Sie erneut.</translation>
    </message>
    <message id="PdfChartOutcomeIncludes">
        <source>Expenses, asset purchases and repayments</source>
        <translation>Ausgaben, Käufe von Vermögen und Tilgungen</translation>
    </message>
    <message id="PdfChartIncomeIncludes">
        <source>Income, asset sales and borrowing</source>
        <translation>Einnahmen, Verkäufe von Vermögen und Kreditaufnahmen</translation>
    </message>
    <message id="CashFlowTableIncludes">
        <source>Money into and out of the accounts: transfers between accounts and opening balances are included.</source>
        <translation>Geld, das auf die Konten und von ihnen fließt: Umbuchungen zwischen Konten und Anfangssalden sind enthalten.</translation>
    </message>
    <message id="WaitProgressPercentFormat">
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
    <message id="QuitWithoutSavingMessage">
        <source>Quit without saving the open editor?</source>
        <translation>Beenden, ohne den offenen Editor zu speichern?</translation>
    </message>
</context>
</TS>
