// German texts. A key missing here shows its English text.

import type { Catalogue, Translation } from './catalogue';
import type en from './en';

const de = {
	app: {
		title: 'Orlan Konfigurator'
	},
	nav: {
		module: 'Modul',
		channels: 'Kanäle',
		watchdog: 'Watchdog',
		configs: 'Konfigurationen',
		firmware: 'Firmware',
		protocol: 'Protokoll',
		journal: 'Journal'
	},
	connection: {
		disconnected: 'Getrennt',
		connecting: 'Verbinde…',
		error: 'Fehler',
		disconnect: 'Trennen'
	},
	language: {
		self: 'Sprache'
	},
	keys: {
		ctrl: 'Strg',
		shift: 'Umschalt',
		alt: 'Alt'
	},
	shortcuts: {
		title: 'Tastenkürzel',
		close: 'Schließen',
		write: 'Änderungen der Seite prüfen und schreiben',
		undo: 'Rückgängig',
		redo: 'Wiederholen',
		protocol: 'Protokoll öffnen; im Protokoll: drucken',
		pages: 'Die Seiten der Seitenleiste öffnen, von oben gezählt',
		help: 'Dokumentation öffnen',
		sheet: 'Diese Liste anzeigen'
	},
	history: {
		undo: 'Rückgängig (Strg+Z)',
		redo: 'Wiederholen (Strg+Umschalt+Z)'
	},
	dashboard: {
		connect: 'Verbinden',
		serial_port: 'Serielle Schnittstelle',
		no_ports: 'Keine seriellen Schnittstellen gefunden',
		refresh: 'Aktualisieren',
		could_not_connect: 'Verbindung fehlgeschlagen: {message}',
		serial: 'Seriennummer',
		copy: 'Kopieren',
		firmware: 'Firmware',
		discard: 'Verwerfen',
		write_name: 'Schreiben',
		name_saved: 'Gespeichert',
		links: {
			docs: 'Dokumentation',
			support: 'Hilfe'
		},
		model: 'Modell',
		name: 'Name'
	},
	channels: {
		no_effect: '{inputs} ohne Wirkung',
		discard: 'Verwerfen',
		write_and_reboot: 'Schreiben & Neustart',
		writing_channel: 'Schreibe Ausgang {output}…',
		rebooting: 'Neustart…',
		waiting: 'Lese Kanalkonfiguration…',
		inputs: 'Eingänge',
		output: 'Ausgang',
		inputs_of: 'Eingänge von Ausgang {output}',
		time: 'Zeit',
		pulse_t1: 'Puls (t1)',
		pause_t2: 'Pause (t2)',
		period_t2: 'Periode (t2)',
		func: {
			null: 'Keine',
			direct: 'Direkt',
			anzug: 'Einschaltverzögerung',
			abfall: 'Ausschaltverzögerung',
			blink: 'Blinken (Puls / Pause)',
			period: 'Periode (Puls / Periode)',
			puls: 'Einschaltwischer',
			puls0: 'Ausschaltwischer',
			cross: 'Fern-Eingang'
		}
	},
	watchdog: {
		title: 'Watchdog',
		discard: 'Verwerfen',
		write: 'Schreiben',
		writing: 'Schreibe…',
		waiting: 'Lese Watchdog-Konfiguration…',
		timeout: 'Timeout',
		assert_outputs: 'Ausgänge aktivieren',
		outputs_only_when_enabled: 'Ausgänge sind nur aktiv, wenn das Timeout aktiviert ist.',
		explainer:
			'Wenn innerhalb der Timeout-Zeit kein Befehl empfangen wird, werden die ausgewählten Ausgänge aktiviert. Timeout auf 0 s setzen, um die Funktion zu deaktivieren.',
		disabled_suffix: '— deaktiviert'
	},
	monitor: {
		inputs: 'Eingänge',
		outputs: 'Ausgänge',
		bit_on: '{name}: an',
		bit_off: '{name}: aus'
	},
	timeline: {
		title: 'Zeitverlauf',
		window: 'Angezeigter Zeitraum',
		seconds: '{n} s',
		minutes: '{n} min',
		pause: 'Anhalten',
		resume: 'Fortsetzen',
		now: 'jetzt',
		paused: 'angehalten',
		export: 'Als CSV exportieren',
		hide: 'Zeitverlauf ausblenden',
		show: 'Zeitverlauf einblenden',
		picture: 'Eingänge und Ausgänge der letzten {window}',
		hint: 'Zeigen Sie auf den Zeitverlauf, um die Zeit einer Änderung abzulesen.',
		change_at: 'Änderung um {time}',
		at: 'Um {time}',
		exported: 'Gespeichert unter {path}'
	},
	protocol: {
		title: 'Protokoll',
		print: 'Drucken',
		configuration: 'Konfiguration',
		generated_at: 'Erstellt',
		channels: 'Kanäle',
		output: 'Ausgang',
		function: 'Funktion',
		inputs: 'Eingänge',
		time: 'Zeit',
		timing: 'Zeitverlauf',
		drives_outputs: 'Eingang → Ausgang Zuordnung',
		input: 'Eingang',
		outputs: 'Ausgänge',
		no_outputs: 'Keine',
		document_title: 'Konfigurationsprotokoll',
		file_word: 'Protokoll',
		site: 'Standort',
		position: 'Einbauort',
		technician: 'Techniker',
		remarks: 'Bemerkungen',
		fields_hint: 'Für dieses Modul gespeichert und mit dem Protokoll gedruckt.',
		signature: 'Datum, Unterschrift',
		unwritten:
			'Nicht in das Modul geschrieben: {parts}. Gedruckt sind die Werte, die das Modul hält.',
		unwritten_name: 'Name',
		unwritten_output: 'Ausgang {output}',
		last_verified: 'Letztes bestätigtes Schreiben: {date} von {user}'
	},
	firmware: {
		title: 'Firmware-Update',
		description:
			'Wählen Sie eine Intel-HEX-Firmwaredatei aus und flashen Sie sie auf das verbundene Modul. Das Modul startet in den Bootloader-Modus, empfängt die neue Firmware und startet dann normal neu.',
		flash: 'Firmware flashen…',
		flashing: 'Firmware wird geflasht…',
		progress: 'Zeile {current} von {total}',
		searching_bootloader: 'Suche nach Bootloader…',
		cancel: 'Abbrechen',
		done: 'Fertig — Modul startet neu.',
		reconnect_hint: 'Verbindung unterbrochen. Bitte erneut mit dem Modul verbinden.',
		reconnect: 'Neu verbinden',
		unsaved_warning:
			'Das Modul startet während des Flashens neu. Nicht gespeicherte Kanal-, Watchdog- oder Namenänderungen gehen verloren. Fortfahren?',
		unfinished_title: 'Das Update wurde nicht abgeschlossen',
		unfinished_hint:
			'Das Modul an {port} wartet in seinem Bootloader. Flashen Sie eine korrekte Datei, um das Update abzuschließen.',
		unfinished_file:
			'„Erneut flashen“ sendet {name} ({records} Zeilen) noch einmal an {port}; dafür ist keine Verbindung nötig.',
		unfinished_backup:
			'Die Einstellungen von vor dem Update sind als „{name}“ gespeichert. Sie lassen sich wiederherstellen, sobald das Modul wieder seine Firmware ausführt: „Konfiguration wiederherstellen“ wird nach dem nächsten erfolgreichen Flashen angeboten.',
		flash_again: 'Erneut flashen',
		flash_other: 'Andere Datei flashen…'
	},
	configs: {
		save_current: 'Konfiguration speichern',
		save_when_disconnected: 'Mit einem Modul verbinden, um seine Konfiguration zu speichern.',
		save_waiting: 'Lese Modulkonfiguration…',
		name_placeholder: 'Name',
		actions: 'Aktionen',
		save: 'Speichern',
		name_help:
			'Erlaubt sind Buchstaben, Ziffern, Bindestriche, Unterstriche, Punkte und Leerzeichen.',
		stored: 'Gespeichert',
		unreadable: 'Unlesbare Einträge',
		unreadable_hint:
			'Diese Dateien im Konfigurationsordner sind keine ladbaren Konfigurationen. Von ihrem Inhalt wird nichts angezeigt.',
		unreadable_reason_empty: 'Leere Datei',
		unreadable_reason_not_utf8: 'Kein UTF-8-Text',
		unreadable_reason_not_json: 'Kein JSON (womöglich abgeschnitten)',
		unreadable_reason_not_a_configuration: 'JSON, aber keine Konfiguration',
		unreadable_reason_not_a_regular_file: 'Keine gewöhnliche Datei (ein Ordner oder eine Pipe)',
		unreadable_reason_symlink: 'Ein symbolischer Link, dem nicht gefolgt wird',
		unreadable_reason_cannot_read: 'Nicht lesbar',
		unreadable_not_deletable: 'Dieser Eintrag kann hier nicht gelöscht werden',
		no_saved: 'Noch keine gespeicherten Konfigurationen.',
		name_refused:
			'Den Modulnamen dieser Konfiguration kann ein Modul nicht speichern: {reason} Beim Laden werden die Kanäle und der Watchdog übernommen, nicht der Name.',
		name: 'Name',
		saved: 'Gespeichert',
		load_disabled_hint: 'Zuerst mit einem Modul verbinden',
		load_enabled_hint:
			'Diese Konfiguration in den Editor übernehmen; auf Kanäle und Watchdog prüfen, dann Schreiben',
		export: 'Exportieren',
		delete: 'Löschen',
		load_explainer:
			'Beim Laden werden die gespeicherten Werte in den Editor auf den Kanäle- und Watchdog-Seiten übernommen. Es wird nichts an das Modul gesendet, bevor Sie dort auf Schreiben klicken.',
		presets: 'Vorlagen',
		no_presets: 'Keine Vorlagen verfügbar.',
		import: 'Importieren',
		import_legacy: 'Konvertieren (.cfg)',
		delete_title: 'Konfiguration löschen',
		delete_confirm: 'Gespeicherte Konfiguration "{name}" löschen?',
		import_name_prompt: 'Name für die importierte Konfiguration:',
		import_name_exists:
			'Eine Konfiguration mit dem Namen "{name}" existiert bereits. Bitte wählen Sie einen anderen Namen.'
	},
	// A commissioning run: one stored configuration written to one module after another
	commission: {
		title: 'Inbetriebnahme',
		intro:
			'Schreiben Sie eine gespeicherte Konfiguration auf ein Modul nach dem anderen. Starten Sie den Durchgang und schließen Sie dann jedes Modul der Reihe nach an: Es wird gelesen, Sie prüfen, was sich ändert, und es wird geschrieben und überprüft.',
		config_label: 'Konfiguration für den Durchgang',
		start: 'Durchgang starten',
		no_configs:
			'Speichern Sie zuerst eine Konfiguration; ein Durchgang schreibt eine gespeicherte Konfiguration.',
		elsewhere:
			'Eine Inbetriebnahme mit „{name}“ läuft ({done, plural, one {# Modul fertig} other {# Module fertig}}): Jedes Modul, das Sie anschließen, wird auf der gerade geöffneten Seite geprüft und geschrieben. Die Tabelle des Durchgangs steht auf der Seite Konfigurationen.',
		open: 'Durchgang anzeigen',
		running_title: 'Inbetriebnahme mit „{name}“',
		waiting_first:
			'Schließen Sie das erste Modul an: Wählen Sie seinen Anschluss auf der Seite Modul, oder stecken Sie seinen Adapter ein.',
		reading: 'Identität und Einstellungen des Moduls werden gelesen…',
		asking_again:
			'Dieses Modul wurde in diesem Durchgang schon erledigt: Beantworten Sie die Frage.',
		review: 'Prüfen Sie, was sich an diesem Modul ändert, und schreiben Sie es dann.',
		writing: 'Das Modul wird geschrieben…',
		checking: 'Es wird geprüft, was das Modul übernommen hat…',
		last_verified: 'Modul {n} dieses Durchgangs fertig, bestätigt – schließen Sie das nächste an.',
		last_already:
			'Modul {n} dieses Durchgangs hatte die Konfiguration schon, bestätigt ohne Schreiben – schließen Sie das nächste an.',
		last_failed:
			'Modul {n} dieses Durchgangs ist nicht fertig: Seine Zeile sagt, was für es gilt. Schließen Sie das nächste an oder dieses noch einmal.',
		last_skipped:
			'Modul {n} dieses Durchgangs wurde nicht geschrieben: Die Prüfung wurde abgebrochen. Schließen Sie das nächste an oder dieses noch einmal.',
		last_not_again:
			'Nicht noch einmal geschrieben: Dies ist Modul {n} dieses Durchgangs, schon erledigt. Schließen Sie das nächste an.',
		column_n: 'Nr.',
		column_serial: 'Seriennummer',
		column_model: 'Modell',
		column_name: 'Name',
		column_result: 'Ergebnis',
		column_time: 'Zeit',
		no_rows: 'Noch kein Modul erledigt.',
		result_verified: 'Geschrieben und bestätigt',
		result_already: 'Hatte die Konfiguration schon: bestätigt, nichts geschrieben',
		result_skipped: 'Nicht geschrieben: Die Prüfung wurde abgebrochen',
		result_not_started:
			'Nicht geschrieben: Das Schreiben konnte nicht beginnen; der Hinweis oben sagt, warum',
		result_unchecked: 'Geschrieben, nicht bestätigt: Die Verbindung endete vor der Überprüfung',
		export: 'Als CSV exportieren',
		exported: 'Die Tabelle des Durchgangs wurde unter {path} gespeichert.',
		end: 'Durchgang beenden',
		end_title: 'Durchgang beenden, ohne seine Tabelle zu exportieren?',
		end_message:
			'Die Tabelle dieses Durchgangs wurde seit seinem letzten Modul nicht exportiert. Wenn der Durchgang endet, ist die Tabelle weg. Behalten Sie den Durchgang, um sie zuerst zu exportieren.',
		end_confirm: 'Durchgang beenden',
		end_cancel: 'Durchgang behalten',
		again_title: 'Dieses Modul noch einmal schreiben?',
		again_message:
			'Dieses Modul wurde in diesem Durchgang schon um {time} erledigt (Modul {n}) – noch einmal schreiben?',
		again_confirm: 'Noch einmal schreiben',
		again_cancel: 'Nicht schreiben'
	},
	// Review before a write, verification after it, comparison with a stored configuration
	review: {
		function: 'Funktion',
		none: 'keine',
		unused: 'nicht verwendet',
		title: 'Diese Änderungen auf das Modul schreiben?',
		channels_message:
			'Nur die angehakten Kanäle werden geschrieben; die anderen behalten ihre Änderungen. Danach startet das Modul neu.',
		watchdog_message: 'Das Modul übernimmt die neuen Watchdog-Einstellungen sofort.',
		all_message:
			'Alles Aufgeführte wird in einem Zug geschrieben: zuerst der Name und der Watchdog, dann die Kanäle. Das Modul startet einmal neu, am Ende.',
		all_message_no_reboot:
			'Alles Aufgeführte wird in einem Zug geschrieben. Kein Kanal ändert sich, daher startet das Modul nicht neu.',
		write: 'Schreiben',
		module: 'Modul',
		new: 'Neu',
		nothing: 'Nichts weicht vom Modul ab.',
		none_checked:
			'Kein Kanal ist angehakt. Haken Sie die Kanäle an, die geschrieben werden sollen, oder brechen Sie ab.',
		checking: 'Geschrieben. Prüfe, was das Modul übernommen hat…',
		verified: 'Geschrieben und geprüft',
		silent: 'Geschrieben, nicht geprüft: Das Modul hat sich nicht zurückgemeldet',
		silent_hint:
			'Prüfen Sie Kabel und Stromversorgung. Die Seite zeigt die Werte des Moduls, sobald es sie meldet.',
		not_restarted: 'Geschrieben, nicht neu gestartet',
		not_restarted_hint:
			'Das Modul hat die neuen Werte übernommen, nach dem Rücksetzen aber nicht neu gestartet und arbeitet daher noch mit seinen alten Einstellungen. Starten Sie es neu oder schalten Sie es aus und wieder ein.',
		restart: 'Modul neu starten',
		mismatch: 'Geschrieben, aber das Modul meldet andere Werte',
		mismatch_hint:
			'Das Modul hält nicht, was gesendet wurde. Schreiben Sie erneut oder prüfen Sie, ob jemand das Modul gleichzeitig geändert hat.',
		sent: 'Gesendet',
		reported: 'Gemeldet',
		write_again: 'Erneut schreiben',
		dismiss: 'Schließen',
		compare: 'Mit Modul vergleichen',
		compare_title: '"{name}" mit dem Modul vergleichen',
		compare_message:
			'Was das Laden dieser Konfiguration ändern würde. Es wird nichts geladen oder gesendet.',
		compare_same: 'Das Modul hält genau diese Werte.',
		compare_waiting:
			'Das Modul hat noch nicht alle Einstellungen gemeldet. Versuchen Sie es gleich noch einmal.',
		stored: 'Gespeichert',
		close: 'Schließen'
	},
	journal: {
		title: 'Servicejournal',
		history: 'Verlauf',
		history_empty: 'Das Journal enthält noch nichts zu diesem Modul.',
		when: 'Datum',
		who: 'Wer',
		what: 'Was',
		result: 'Ergebnis',
		by: '{user} auf {host}',
		op_connect: 'Verbunden',
		op_write: 'Schreiben',
		op_check: 'Prüfung nach dem Schreiben',
		op_flash: 'Firmware-Update',
		op_restore: 'Konfiguration wiederhergestellt',
		op_replace: 'Modul ersetzt',
		op_other: 'Sonstiges',
		result_identified: 'Erkannt',
		result_no_identity: 'Hat sich nicht gemeldet',
		result_sent: 'Gesendet',
		result_verified: 'Bestätigt',
		result_differs: 'Das Modul meldet etwas anderes',
		result_not_answered: 'Keine Antwort',
		result_flashed: 'Aktualisiert',
		result_cancelled: 'Abgebrochen',
		result_failed: 'Fehlgeschlagen',
		result_other: 'Sonstiges',
		show_changes: 'Änderungen zeigen ({count})',
		show_differences: 'Abweichungen zeigen ({count})',
		flash_file: 'Datei {file}, {records} Datensätze, SHA-256 {sha256}',
		replaced: 'Ersetzt {serial}',
		search: 'Nach Seriennummer oder Name suchen',
		modules: 'Module',
		modules_empty:
			'Das Journal enthält noch kein Modul. Verbinden Sie ein Modul, um es zu beginnen.',
		no_match: 'Kein Modul passt zu „{query}“. Prüfen Sie die Seriennummer oder den Namen.',
		serial: 'Seriennummer',
		model: 'Modell',
		name: 'Letzter Name',
		last: 'Letzter Vorgang',
		choose: 'Wählen Sie ein Modul, um seine Einträge zu sehen.',
		entries_of: 'Einträge von {name}',
		more: 'Ältere Einträge zeigen',
		export: 'Als CSV exportieren',
		exported: 'Das Journal wurde unter {path} gespeichert.',
		not_stored:
			'Der Vorgang wurde ausgeführt, aber sein Journaleintrag konnte nicht gespeichert werden. {reason} Schließen Sie andere Programme, die das Journal benutzen, oder verschieben Sie eine beschädigte Datei; der nächste Vorgang versucht es erneut.',
		dismiss: 'Schließen'
	},
	replace: {
		offer:
			'Dieses Modul ist neu im Journal. Ersetzt es ein Modul desselben Modells, kann es die Konfiguration erhalten, die jenes zuletzt bestätigt hatte.',
		candidate: '{name} · {serial} · zuletzt an {port}',
		choose: '{name} ersetzen…',
		review_title: '{name} ersetzen',
		review_message:
			'Das Modul erhält die Konfiguration von {name} ({serial}), zuletzt bestätigt am {date} von {user}.',
		write: 'Schreiben und ersetzen',
		done: '{result, select, verified {Dieses Modul ersetzt {old}: geschrieben und geprüft.} unchanged {Dieses Modul ersetzt {old}: es hatte diese Konfiguration bereits.} differs {Dieses Modul ersetzt {old}, meldet aber etwas anderes als geschrieben. Sehen Sie in seinen Verlauf und schreiben Sie erneut.} not_answered {Dieses Modul ersetzt {old}, hat sich aber nicht rechtzeitig zurückgemeldet. Prüfen Sie seine Werte und schreiben Sie erneut.} other {Das Ersetzen von {old} ist fehlgeschlagen: das Schreiben ging nicht durch. Sehen Sie sich den Fehler an und versuchen Sie es erneut.}}'
	},
	errors: {
		not_connected: 'Nicht verbunden.',
		already_connected: 'Bereits mit {port} verbunden.',
		could_not_open: 'Konnte {port} nicht öffnen: {detail}',
		write_failed: 'Schreibfehler: {detail}',
		list_ports_failed: 'Konnte Schnittstellen nicht auflisten: {detail}',
		config_not_found: 'Gespeicherte Konfiguration "{name}" nicht gefunden.',
		config_unreadable:
			'Die gespeicherte Konfiguration "{name}" ist nicht verwendbar: Die Datei ist keine lesbare Konfiguration. Sie steht mit dem Grund unter „Unlesbare Einträge“.',
		config_exists:
			'Eine Konfiguration mit dem Namen "{name}" wurde inzwischen gespeichert. Bitte wählen Sie einen anderen Namen.',
		config_unsafe_name: 'Name "{name}" enthält ungültige Zeichen.',
		config_empty_name: 'Konfigurationsname darf nicht leer sein.',
		flash_cancelled: 'Firmware-Update abgebrochen.',
		flash_no_bootloader:
			'Das Modul an {port} wurde zum Neustart aufgefordert, aber sein Bootloader hat nie geantwortet; die Firmware wurde nicht gesendet. Das Modul läuft vielleicht noch mit seiner alten Firmware oder ist in seinem Bootloader. Schalten Sie das Modul aus und wieder ein, während die Suche läuft, und starten Sie das Update dann erneut.',
		flash_bad_line: 'Ungültige HEX-Zeile {line}.',
		flash_timeout: 'Timeout beim Warten auf Bootloader-Antwort in Zeile {line}.',
		flash_bad_response: 'Unerwartete Bootloader-Antwort in Zeile {line}: {byte}.',
		flash_nothing_chosen:
			'Für das verbundene Modul ist keine Firmwaredatei gewählt. Wählen Sie erneut „Firmware flashen…“.',
		flash_empty_file:
			'Die gewählte HEX-Datei ist leer. Es wurde nichts gesendet: Das Modul wurde nicht angesprochen und läuft weiter mit seiner Firmware.',
		flash_no_data:
			'"{file}" enthält keine Firmware: Die Datei hat keine Datensätze, nur ihr Ende. Das Modul blieb unberührt. Wählen Sie die HEX-Datei der Firmware.',
		read_failed:
			'Die Verbindung zum Modul ist während des Firmware-Updates abgebrochen ({detail}). Prüfen Sie, ob der Adapter eingesteckt ist; das Modul wartet in seinem Bootloader: Flashen Sie erneut, um das Update abzuschließen.',
		read_file_failed: 'Die HEX-Datei konnte nicht gelesen werden ({detail}).',
		preset_not_found: 'Es gibt keine eingebaute Konfiguration namens "{name}".',
		config_name_too_long:
			'Der Name "{name}" ist zu lang zum Speichern: Dateinamen fassen hier höchstens {limit} Bytes (ein Buchstabe wie ä braucht zwei). Wählen Sie einen kürzeren Namen.',
		store_full:
			'Der Datenträger des Konfigurationsordners ist voll. Schaffen Sie dort Platz und speichern Sie dann erneut.',
		store_read_only:
			'Der Konfigurationsordner ist schreibgeschützt; dort kann nichts gespeichert oder gelöscht werden. Prüfen Sie den Datenträger und die Rechte des Ordners.',
		legacy_size:
			'"{file}" ist keine Orlan-.cfg-Datei: {expected} Bytes erwartet, {got} erhalten. Wählen Sie eine Konfigurationsdatei, die mit dem älteren Orlan-Programm gespeichert wurde.',
		legacy_content:
			'"{file}" ist keine Orlan-.cfg-Datei: An Byte {offset} steht der unbekannte Einstellungscode {value}. Wählen Sie eine Konfigurationsdatei, die mit dem älteren Orlan-Programm gespeichert wurde.',
		not_a_regular_file:
			'"{file}" ist {kind, select, fifo {eine benannte Pipe} socket {ein Socket} character_device {ein Gerät} block_device {ein Gerät} directory {ein Ordner} other {keine gewöhnliche Datei}} und wird daher nicht gelesen. Wählen Sie eine Datei, die auf einem Datenträger gespeichert ist.',
		file_too_large:
			'"{file}" ist größer als {limit} Bytes, weit mehr, als eine Datei dieser Art enthält, und wird daher nicht gelesen. Prüfen Sie, ob Sie die richtige Datei gewählt haben.',
		export_target_not_regular:
			'"{file}" ist {kind, select, fifo {eine benannte Pipe} socket {ein Socket} character_device {ein Gerät} block_device {ein Gerät} directory {ein Ordner} other {keine gewöhnliche Datei}}; daher wurde nichts dorthin exportiert und es blieb unverändert. Wählen Sie einen neuen Dateinamen oder eine vorhandene Datei.',
		module_name_not_storable:
			'Das Modul kann {kind, select, control {das Steuerzeichen {code_point}} other {das Zeichen „{character}“ ({code_point})}} nicht in seinem Namen speichern. Verwenden Sie Buchstaben, Ziffern, Leerzeichen und übliche Satzzeichen.',
		module_name_too_long:
			'Das Modul behält höchstens {limit} Zeichen seines Namens; dieser hat {length}.',
		journal_unavailable:
			'Das Servicejournal ist nicht nutzbar: {reason, select, no_data_dir {es gibt keinen Ordner dafür} cannot_open {{path} lässt sich nicht öffnen} read_only {{path} ist schreibgeschützt} locked {ein anderes Programm hält {path}} corrupt {{path} ist beschädigt oder kein Journal} too_new {{path} stammt von einer neueren Version dieses Programms} full {der Datenträger mit {path} ist voll} other {{path} hat versagt}}.',
		replace_refused:
			'{reason, select, not_new {Auf dieses Modul wurde schon geschrieben, es ersetzt also kein anderes; schreiben Sie wie gewohnt darauf.} unknown_module {Das Journal kennt kein Modul {old}.} same_module {Dies ist das Modul {old} selbst, kein Ersatz.} other_model {Das Modul {old} ist ein anderes Modell: ein Ersatz muss dasselbe Modell sein.} other {Das Journal hat keine bestätigte Konfiguration des Moduls {old}: kein Schreiben darauf wurde als bestätigt geprüft.}} Es wurde nichts gesendet.',
		internal: 'Interner Fehler: {detail}'
	},
	// Connection notices and error explanations
	notices: {
		dismiss: 'Schließen',
		connection: {
			in_bootloader_status: 'Im Bootloader',
			in_bootloader:
				'Das Modul wartet in seinem Bootloader: Ein Firmware-Update wurde nicht abgeschlossen.',
			in_bootloader_hint:
				'Flashen Sie die Firmware, um es abzuschließen. Bis dahin meldet das Modul an {port} keine Werte.',
			no_answer_status: 'Keine Antwort',
			no_answer: 'Kein Modul hat an {port} geantwortet',
			no_answer_hint:
				'Prüfen Sie, ob das Modul Strom hat, ob sein Kabel eingesteckt ist und ob {port} die Schnittstelle des Moduls ist. Die Verbindung bleibt offen: Die Werte des Moduls erscheinen, sobald es antwortet.',
			lost: 'Verbindung zu {port} unterbrochen',
			lost_hint:
				'Der Adapter wurde abgezogen oder das Modul ist verstummt. Prüfen Sie Kabel und Stromversorgung und verbinden Sie dann erneut.',
			reconnect: 'Erneut verbinden'
		},
		firmware: {
			search_hint:
				'Der Bootloader hat noch nicht geantwortet. Prüfen Sie, ob das Modul Strom hat und an {port} angeschlossen ist. Sie können die Suche abbrechen.',
			search_hint_answered:
				'Das Modul an {port} hat vor dem Neustart geantwortet, sein Bootloader aber nicht. Schalten Sie das Modul aus und wieder ein, während die Suche läuft: Sein Bootloader startet beim Einschalten. Sie können die Suche abbrechen.',
			cancelled_at:
				'Firmware-Update in Zeile {current} von {total} abgebrochen: Das Modul wartet in seinem Bootloader; flashen Sie erneut, um das Update abzuschließen.',
			cancelled_before:
				'Firmware-Update vor der ersten Zeile abgebrochen. Falls der Bootloader geantwortet hat, wartet das Modul darin: Flashen Sie erneut, um das Update abzuschließen, oder starten Sie das Modul neu.'
		},
		ports: {
			simulated: 'Simuliertes Modul',
			virtual: 'Virtuelle Schnittstelle',
			usb: 'USB-Seriell-Adapter'
		},
		errors: {
			port_in_use:
				'{port} wird von einem anderen Programm verwendet. Schließen Sie dieses Programm und versuchen Sie es dann erneut.',
			port_in_use_by:
				'{port} wird von {program} (Prozess {pid}) verwendet. Schließen Sie dieses Programm und versuchen Sie es dann erneut.',
			port_no_permission:
				'Keine Berechtigung, {port} zu öffnen. Ihr Benutzer braucht Zugriff darauf, meist über die Gruppe, der die Schnittstelle gehört; melden Sie sich neu an, sobald er ihn hat.',
			port_missing:
				'{port} ist nicht mehr vorhanden. Prüfen Sie, ob der Adapter eingesteckt ist, und wählen Sie die Schnittstelle dann erneut.',
			port_not_a_tty:
				'{port} ist keine serielle Schnittstelle. Wählen Sie die Schnittstelle des Adapters, an dem das Modul hängt.',
			backup_disk_full:
				'Das Laufwerk mit dem Konfigurationsordner ist voll, daher konnte die Sicherung der Moduleinstellungen nicht gespeichert werden. Es wurde nichts gesendet: Das Modul wurde nicht angesprochen und läuft weiter mit seiner Firmware. Geben Sie dort Speicherplatz frei und starten Sie das Update dann erneut.',
			backup_not_stored:
				'Die Sicherung der Moduleinstellungen konnte nicht im Konfigurationsordner gespeichert werden. Es wurde nichts gesendet: Das Modul wurde nicht angesprochen und läuft weiter mit seiner Firmware. Prüfen Sie Laufwerk und Berechtigungen des Ordners und starten Sie das Update dann erneut.',
			hex_bad_line:
				'Zeile {line} der HEX-Datei {rule, select, empty_line {ist leer} no_colon {beginnt nicht mit ":"} not_hex {enthält ein Zeichen, das keine Hexadezimalziffer ist} odd_digits {hat eine ungerade Anzahl Hexadezimalziffern} cut_short {ist abgeschnitten} bad_length {hat eine Byteanzahl, die nicht zu ihrer Länge passt} checksum {hat eine falsche Prüfsumme} bad_type {hat einen unbekannten Datensatztyp} after_end {steht nach dem Dateiende-Datensatz} no_end {ist die letzte, aber kein Dateiende-Datensatz} other {ist kein Intel-HEX-Datensatz}}. Prüfen Sie, ob Sie die richtige Datei gewählt haben. Es wurde nichts gesendet: Das Modul wurde nicht angesprochen und läuft weiter mit seiner Firmware.',
			hex_refused:
				'Der Bootloader hat Zeile {line} der HEX-Datei abgelehnt (Antwort {byte}): Der Datensatz ist beschädigt oder nicht für dieses Modul bestimmt. Das Modul wartet in seinem Bootloader: Flashen Sie eine korrekte Datei, um das Update abzuschließen.',
			hex_unreadable:
				'Die HEX-Datei konnte nicht gelesen werden ({detail}). Wählen Sie eine Intel-HEX-Textdatei. Es wurde nichts gesendet: Das Modul wurde nicht angesprochen und läuft weiter mit seiner Firmware.'
		}
	},
	// Field hints and checks
	fields: {
		range_hint: '{min}–{max}\u00a0{unit}, Schritt\u00a0{step}',
		empty: 'Kein Wert. {min}–{max}\u00a0{unit} eingeben, Schritt\u00a0{step}.',
		not_a_number: 'Keine Zahl. {min}–{max}\u00a0{unit} eingeben, Schritt\u00a0{step}.',
		negative: 'Kleiner als 0. {min}–{max}\u00a0{unit} eingeben, Schritt\u00a0{step}.',
		fraction: 'Nur ganze Zahlen. {min}–{max}\u00a0{unit} eingeben, Schritt\u00a0{step}.',
		too_large:
			'Das Modul fasst höchstens {limit}\u00a0{unit}. {min}–{max}\u00a0{unit} eingeben, Schritt\u00a0{step}.',
		unusual: 'Außerhalb der üblichen {min}–{max}\u00a0{unit}; wird so geschrieben.',
		input_label: 'Eingang {input}',
		input_inverted_label: 'Eingang {input} invertiert',
		output_label: 'Ausgang {output}',
		input_off: 'Eingang {input}: aus.',
		input_on: 'Eingang {input}: ein.',
		input_inverted: 'Eingang {input}: invertiert (¬).',
		click_on: 'Klicken schaltet ihn ein.',
		click_invert: 'Klicken invertiert ihn.',
		click_off: 'Klicken schaltet ihn aus.',
		legend_off: 'aus',
		legend_on: 'ein',
		legend_inverted: 'invertiert',
		legend_cycle: 'Ein Klick schaltet einen Eingang weiter: aus → ein → invertiert → aus.',
		name_count: '{count}/{max}',
		name_limit: 'Höchstens {max} Zeichen.',
		name_keys: 'Enter schreibt, Esc verwirft.'
	},
	// Questions before losing work
	questions: {
		cancel: 'Abbrechen',
		continue: 'Fortfahren',
		close_title: 'Orlan Konfigurator schließen?',
		close_unwritten:
			'Ihre Änderungen an Kanälen, Watchdog oder Modulname sind noch nicht ins Modul geschrieben. Beim Schließen des Fensters gehen sie verloren.',
		close_anyway: 'Trotzdem schließen',
		disconnect_title: 'Vom Modul trennen?',
		disconnect_unwritten:
			'Ihre Änderungen an Kanälen, Watchdog oder Modulname sind noch nicht ins Modul geschrieben. Beim Trennen gehen sie verloren.',
		disconnect_anyway: 'Trotzdem trennen',
		half_written_title: 'Modul halb beschrieben zurücklassen?',
		half_written_write:
			'Das Modul wird gerade beschrieben. Ein Abbruch jetzt lässt es halb beschrieben zurück, mit teils neuen und teils alten Einstellungen. Wählen Sie Abbrechen, um den Vorgang abschließen zu lassen.',
		half_written_flash:
			'Ein Firmware-Update läuft noch. Ein Abbruch jetzt lässt das Modul halb beschrieben zurück, mit unvollständiger Firmware. Wählen Sie Abbrechen, um das Update abschließen zu lassen.',
		replace_title: '"{name}" ersetzen?',
		replace_message:
			'Eine Konfiguration mit dem Namen "{name}" ist bereits gespeichert. Speichern ersetzt sie durch die Werte, die das Modul jetzt hat.',
		replace: 'Ersetzen',
		import_title: 'Konfiguration importieren',
		convert_title: 'Konvertierte Konfiguration speichern',
		name_required: 'Bitte einen Namen für die Konfiguration eingeben.'
	},
	// Ports: live list, diagnosis, reconnect
	ports: {
		with_serial: '{description} · Seriennr. {serial}',
		serial_only: 'Seriennr. {serial}',
		diagnosis: {
			label: 'Was im Weg steht',
			missing: '{port} ist nicht vorhanden',
			missing_fix:
				'Der Adapter ist nicht eingesteckt oder wurde abgezogen. Stecken Sie ihn ein und wählen Sie seine Schnittstelle dann erneut.',
			no_permission: 'Keine Berechtigung, {port} zu öffnen',
			no_permission_folder:
				'{port} liegt im Ordner {folder}, den {user} nicht öffnen darf. Bitten Sie die Administration dieses Computers um Zugriff darauf, oder wählen Sie den Port des Adapters unter /dev.',
			no_permission_no_group:
				'{user} darf {port} nicht öffnen, und keine Gruppe gibt Zugriff darauf. Bitten Sie die Administration dieses Computers um Zugriff.',
			no_permission_relogin:
				'{user} ist bereits in der Gruppe {group}, die {port} öffnen darf, aber diese Anmeldung ist älter. Melden Sie sich ab und wieder an und verbinden Sie dann erneut.',
			no_permission_join:
				'Nur Mitglieder der Gruppe {group} dürfen {port} öffnen. Fügen Sie sich mit dem Befehl unten hinzu und melden Sie sich dann ab und wieder an.',
			in_use: '{port} wird verwendet',
			in_use_unknown:
				'Ein anderes Programm hat {port} geöffnet. Schließen Sie es dort und verbinden Sie dann erneut.',
			in_use_program:
				'{program} (Prozess {pid}) hat {port} geöffnet. Schließen Sie es dort und verbinden Sie dann erneut.',
			in_use_self:
				'Eine andere Instanz von Orlan Konfigurator ({program}, Prozess {pid}) hat {port} geöffnet. Schließen Sie sie dort und verbinden Sie dann erneut.',
			in_use_modem_manager_rule:
				'ModemManager (Prozess {pid}) untersucht {port}, als wäre es ein Modem. Der Befehl unten legt in /etc/udev/rules.d/99-orlan-config.rules eine udev-Regel an, mit der er diesen Adapter in Ruhe lässt; stecken Sie den Adapter danach neu ein.',
			in_use_modem_manager_stop:
				'ModemManager (Prozess {pid}) untersucht {port}, als wäre es ein Modem. Halten Sie ihn mit dem Befehl unten an, solange Sie mit dem Modul arbeiten.',
			not_a_tty: '{port} ist keine serielle Schnittstelle',
			not_a_tty_fix: 'Wählen Sie die Schnittstelle des Adapters, an dem das Modul hängt.',
			none: 'Jetzt steht dem Öffnen von {port} nichts im Weg',
			none_fix: 'Die Schnittstelle war nur kurz belegt. Verbinden Sie erneut.',
			copy: 'Befehl kopieren',
			copied: 'Kopiert'
		},
		waiting: {
			status: 'Warte auf erneute Verbindung',
			lost_hint:
				'Warte auf den Adapter: Sobald er wieder eingesteckt ist, wird die Verbindung von selbst wiederhergestellt (bis zu 10 Minuten lang).',
			flash:
				'Warte auf das Modul an {port}: Die Verbindung wird von selbst wiederhergestellt, sobald es zurück ist.',
			stop: 'Nicht mehr warten'
		},
		reconnected: {
			title: 'Wieder mit {port} verbunden',
			hint: 'Die Verbindung wurde von selbst wiederhergestellt, sobald sich die Schnittstelle öffnen ließ.'
		}
	},
	backup: {
		confirm_title: 'Diese Firmware flashen?',
		confirm_message:
			'Prüfen Sie Datei und Modul. An das Modul wird nichts gesendet, bevor Sie Flashen wählen.',
		file: 'Datei',
		file_value: '{name} · {size} Bytes · {records} Datensätze',
		module: 'Modul',
		module_value: '{model} · Seriennummer {serial} · Firmware {firmware}',
		backup: 'Sicherung',
		backup_value: 'Die Einstellungen des Moduls werden zuerst als „{name}“ gespeichert.',
		no_backup:
			'Keine: Das Modul hat noch nicht alle Einstellungen gemeldet, daher können sie nicht gespeichert werden.',
		confirm: 'Flashen',
		restore_text:
			'Die Einstellungen des Moduls von vor dem Update sind als „{name}“ gespeichert. Das Update kann sie zurückgesetzt haben.',
		restore: 'Konfiguration wiederherstellen',
		restoring: 'Wird wiederhergestellt…',
		restored:
			'„{name}“ ist in die Editoren geladen. An das Modul wird nichts gesendet, bis Sie es hier in einem Zug wiederherstellen oder auf den Seiten Modul, Kanäle und Watchdog schreiben.',
		restore_same:
			'Das Modul hat die Einstellungen von „{name}“ bereits. Es wurde nichts geschrieben.',
		restore_title: '„{name}“ auf dem Modul wiederherstellen?',
		restore_confirm: 'Wiederherstellen',
		restore_and_reboot: 'Wiederherstellen & Neustart'
	},
	// What a field makes of a typed number, when that is not simply the number
	typed: {
		name_nearest: '„{name}“ verwenden',
		ambiguous:
			'Diese Zahl lässt sich zweifach lesen. Geben Sie sie ohne Tausenderpunkte ein, mit „{decimal}“ vor den Nachkommastellen.',
		unknown_unit: 'Unbekannte Einheit „{unit}“. Verwenden Sie ms, s, Min oder Std.',
		below_step_meant: 'Kleiner als ein Schritt von {step}\u00a0{unit}; meinten Sie {suggestion}?',
		below_step: 'Kleiner als ein Schritt von {step}\u00a0{unit}; das Modul würde 0 speichern.',
		rounded: '= {value}\u00a0{unit}: Das Modul zählt in Schritten von {step}\u00a0{unit}.',
		rounded_unusual:
			'= {value}\u00a0{unit}: Das Modul zählt in Schritten von {step}\u00a0{unit}. Außerhalb der üblichen {min}–{max}\u00a0{unit}; wird so geschrieben.',
		converted: '= {value}\u00a0{unit}',
		timeout_rounded: '= {value}\u00a0s: Die Zeit wird in Schritten von {step}\u00a0s eingestellt.',
		timeout_rounded_unusual:
			'= {value}\u00a0s: Die Zeit wird in Schritten von {step}\u00a0s eingestellt. Außerhalb der üblichen {min}–{max}\u00a0s; wird so geschrieben.',
		timeout_below_step:
			'Kleiner als ein Schritt von {step}\u00a0s: Das würde den Watchdog ausschalten. Geben Sie 0 ein, um ihn auszuschalten.'
	},
	// Marks in the review on values that deserve a second look
	review_marks: {
		name_message: 'Das Modul übernimmt den neuen Namen sofort.',
		unusual: 'Außerhalb der üblichen {min}–{max}\u00a0{unit}',
		zero_time: 'Eine Zeit von 0',
		note: 'Mit ⚠ markierte Werte sind ungewöhnlich: Prüfen Sie sie vor dem Schreiben.'
	},
	// What loading a configuration or preset changed in the editors
	loaded: {
		text: '„{name}“ geladen: {changes}. An das Modul wird nichts gesendet, bevor Sie schreiben.',
		channels: '{count, plural, one {# Kanal wurde geändert} other {# Kanäle wurden geändert}}',
		channels_and_watchdog:
			'{count, plural, one {# Kanal und der Watchdog wurden geändert} other {# Kanäle und der Watchdog wurden geändert}}',
		watchdog: 'Der Watchdog wurde geändert',
		nothing: 'Nichts wurde geändert, die Editoren enthielten diese Werte bereits',
		watchdog_off: 'der Watchdog ist jetzt aus',
		watchdog_on: 'der Watchdog ist jetzt an, mit einem Timeout von {seconds}\u00a0s'
	},
	// The connection's status and what confirms an action
	status: {
		unwritten: 'nicht geschriebene Änderungen',
		show_module: 'Modul anzeigen',
		waiting_for_module: 'Warte auf das Modul…',
		port_gone: 'nicht mehr vorhanden',
		saved: '„{name}“ wurde in Ihren gespeicherten Konfigurationen abgelegt.',
		exported: '„{name}“ wurde nach {path} exportiert.',
		field_quoted: '„{name}“',
		write_blocked:
			'{count, plural, one {Schreiben ist gesperrt: Das Feld {fields} enthält einen Wert, der nicht geschrieben werden kann.} other {Schreiben ist gesperrt: Die Felder {fields} enthalten Werte, die nicht geschrieben werden können.}}'
	},
	write_account: {
		title: 'Das Schreiben wurde nicht zu Ende geführt',
		outputs_written:
			'{count, plural, one {Ausgang {list} geschrieben} other {Ausgänge {list} geschrieben}}',
		outputs_unconfirmed:
			'{count, plural, one {Ausgang {list} gesendet, aber vom Modul nicht bestätigt} other {Ausgänge {list} gesendet, aber vom Modul nicht bestätigt}}',
		outputs_not_written:
			'{count, plural, one {Ausgang {list} nicht geschrieben} other {Ausgänge {list} nicht geschrieben}}',
		restarted: 'das Modul wurde neu gestartet',
		restart_unconfirmed:
			'der Neustart wurde gesendet, aber die Verbindung endete, bevor sich das Modul wieder meldete',
		restart_ignored:
			'das Modul hat nicht neu gestartet und arbeitet daher noch mit seinen alten Einstellungen',
		restart_not_sent:
			'das Modul wurde nicht neu gestartet und arbeitet daher noch mit seinen alten Einstellungen',
		watchdog_written: 'Der Watchdog wurde geschrieben.',
		watchdog_unconfirmed: 'Der Watchdog wurde gesendet, aber vom Modul nicht bestätigt.',
		watchdog_not_written:
			'Der Watchdog wurde nicht geschrieben; das Modul behält seine alten Watchdog-Einstellungen.',
		name_written: 'Der Modulname wurde geschrieben.',
		name_unconfirmed: 'Der Modulname wurde gesendet, aber vom Modul nicht bestätigt.',
		name_not_written: 'Der Modulname wurde nicht geschrieben; das Modul behält seinen alten Namen.',
		name_part_written: 'der Modulname geschrieben',
		name_part_unconfirmed: 'der Modulname gesendet, aber vom Modul nicht bestätigt',
		name_part_not_written: 'der Modulname nicht geschrieben',
		watchdog_part_written: 'der Watchdog geschrieben',
		watchdog_part_unconfirmed: 'der Watchdog gesendet, aber vom Modul nicht bestätigt',
		watchdog_part_not_written: 'der Watchdog nicht geschrieben',
		finish_waiting:
			'Sie können das Schreiben abschließen, sobald das Modul verbunden ist und sich gemeldet hat.',
		finish: 'Schreiben abschließen',
		keep_editing: 'Weiter bearbeiten',
		dropped:
			'Auf {port} meldet sich ein anderes Modul. Die von der verlorenen Verbindung behaltenen Änderungen galten dem vorigen Modul und wurden daher verworfen; die Editoren zeigen die Werte dieses Moduls.'
	},
	// A channel's timing diagram in words, for screen readers and the review
	timing: {
		idle: '{output}: {func}, ohne Zeitablauf.',
		no_input: '{output}: {func}, aber kein Eingang steuert ihn an.',
		no_input_caption: '{func}: kein Eingang',
		input_on: 'Eingang {input} eingeschaltet ist',
		input_off: 'Eingang {input} ausgeschaltet ist',
		input_rise: 'Eingang {input} eingeschaltet wird',
		input_fall: 'Eingang {input} ausgeschaltet wird',
		signal_on: 'sein Eingangssignal ({inputs}) anliegt',
		signal_rise: 'sein Eingangssignal ({inputs}) einsetzt',
		signal_fall: 'sein Eingangssignal ({inputs}) wegfällt',
		does: {
			direct: '{output}: ein, solange {on}.',
			anzug: '{output}: ein {t1}, nachdem {rise}; aus, sobald {fall}.',
			abfall: '{output}: ein, sobald {rise}; aus {t1}, nachdem {fall}.',
			blink: '{output}: blinkt {t1} ein, {t2} aus, solange {on}.',
			period: '{output}: je {t2} für {t1} ein, solange {on}.',
			puls: '{output}: für {t1} ein, sobald {rise}.',
			puls0: '{output}: für {t1} ein, sobald {fall}.'
		}
	}
} satisfies Catalogue & Translation<typeof en>;

export default de;
