// English texts: the reference catalogue and the fallback for every other language.

import type { Catalogue } from './catalogue';

const en = {
	app: {
		title: 'Orlan Config'
	},
	nav: {
		module: 'Module',
		channels: 'Channels',
		watchdog: 'Watchdog',
		configs: 'Configurations',
		firmware: 'Firmware',
		protocol: 'Protocol',
		journal: 'Journal'
	},
	connection: {
		disconnected: 'Disconnected',
		connecting: 'Connecting…',
		error: 'Error',
		disconnect: 'Disconnect'
	},
	language: {
		self: 'Language'
	},
	keys: {
		ctrl: 'Ctrl',
		shift: 'Shift',
		alt: 'Alt'
	},
	shortcuts: {
		title: 'Keyboard shortcuts',
		close: 'Close',
		write: "Review and write the page's changes",
		undo: 'Undo',
		redo: 'Redo',
		protocol: 'Open the protocol; on the protocol: print it',
		pages: 'Go to the pages of the sidebar, from the top',
		help: 'Open the documentation',
		sheet: 'Show this list'
	},
	history: {
		undo: 'Undo (Ctrl+Z)',
		redo: 'Redo (Ctrl+Shift+Z)'
	},
	dashboard: {
		connect: 'Connect',
		serial_port: 'Serial port',
		no_ports: 'No serial ports found',
		refresh: 'Refresh',
		could_not_connect: 'Could not connect: {message}',
		serial: 'Serial',
		copy: 'Copy',
		firmware: 'Firmware',
		discard: 'Discard',
		write_name: 'Write',
		name_saved: 'Saved',
		links: {
			docs: 'Documentation',
			support: 'Support'
		},
		model: 'Model',
		name: 'Name'
	},
	channels: {
		no_effect: '{inputs} without effect',
		discard: 'Discard',
		write_and_reboot: 'Write & reboot',
		writing_channel: 'Writing output {output}…',
		rebooting: 'Rebooting…',
		waiting: 'Reading channel configuration…',
		inputs: 'Inputs',
		output: 'Output',
		inputs_of: 'Inputs of output {output}',
		time: 'Time',
		pulse_t1: 'Pulse (t1)',
		pause_t2: 'Pause (t2)',
		period_t2: 'Period (t2)',
		func: {
			null: 'None',
			direct: 'Direct',
			anzug: 'Turn-on delay',
			abfall: 'Turn-off delay',
			blink: 'Blink (pulse / pause)',
			period: 'Period (pulse / period)',
			puls: 'On-pulse',
			puls0: 'Off-pulse',
			cross: 'Remote / cross'
		}
	},
	watchdog: {
		discard: 'Discard',
		write: 'Write',
		writing: 'Writing…',
		waiting: 'Reading watchdog configuration…',
		title: 'Watchdog',
		timeout: 'Timeout',
		assert_outputs: 'Activate outputs',
		outputs_only_when_enabled: 'Outputs are only active when the timeout is enabled.',
		explainer:
			'When no command is received within the timeout period, the selected outputs are activated. Set the timeout to 0 s to disable.',
		disabled_suffix: '— disabled'
	},
	monitor: {
		inputs: 'Inputs',
		outputs: 'Outputs',
		bit_on: '{name}: on',
		bit_off: '{name}: off'
	},
	timeline: {
		title: 'Timeline',
		window: 'Time shown',
		seconds: '{n} s',
		minutes: '{n} min',
		pause: 'Pause',
		resume: 'Resume',
		now: 'now',
		paused: 'paused',
		export: 'Export as CSV',
		hide: 'Hide timeline',
		show: 'Show timeline',
		picture: 'Inputs and outputs over the last {window}',
		hint: 'Point at the timeline to read the time of a change.',
		change_at: 'Change at {time}',
		at: 'At {time}',
		exported: 'Saved to {path}'
	},
	protocol: {
		title: 'Protocol',
		print: 'Print',
		configuration: 'Configuration',
		generated_at: 'Generated',
		channels: 'Channels',
		output: 'Output',
		function: 'Function',
		inputs: 'Inputs',
		time: 'Time',
		timing: 'Timing',
		drives_outputs: 'Input → Output Mapping',
		input: 'Input',
		outputs: 'Outputs',
		no_outputs: 'None',
		document_title: 'Configuration protocol',
		file_word: 'Protocol',
		site: 'Site',
		position: 'Position',
		technician: 'Technician',
		remarks: 'Remarks',
		fields_hint: 'Kept for this module and printed with the protocol.',
		signature: 'Date, signature',
		unwritten: 'Not written to the module: {parts}. The values printed are those the module holds.',
		unwritten_name: 'Name',
		unwritten_output: 'Output {output}',
		last_verified: 'Last verified write: {date} by {user}'
	},
	firmware: {
		title: 'Firmware Update',
		description:
			'Select an Intel HEX firmware file to flash to the connected module. The module will reboot into bootloader mode, receive the new firmware, and then restart normally.',
		flash: 'Flash firmware…',
		flashing: 'Flashing firmware…',
		progress: 'Line {current} of {total}',
		searching_bootloader: 'Searching for bootloader…',
		cancel: 'Cancel',
		done: 'Done — module is rebooting.',
		reconnect_hint: 'Connection lost. Please reconnect to the module.',
		reconnect: 'Reconnect',
		unsaved_warning:
			'The module will reboot during flashing. Any unsaved channel, watchdog, or name edits will be lost. Continue?',
		unfinished_title: 'The update did not finish',
		unfinished_hint:
			'The module on {port} waits in its bootloader. Flashing a correct file finishes the update.',
		unfinished_file:
			'Flash again sends {name} ({records} lines) to {port} once more; no connection is needed for it.',
		unfinished_backup:
			'The settings from before the update are stored as “{name}”. They can be restored once the module runs its firmware again: Restore configuration is offered after the next successful flash.',
		flash_again: 'Flash again',
		flash_other: 'Flash another file…'
	},
	configs: {
		save_current: 'Save configuration',
		save_when_disconnected: 'Connect to a module to save its configuration.',
		save_waiting: 'Reading module configuration…',
		name_placeholder: 'Name',
		actions: 'Actions',
		save: 'Save',
		name_help: 'Letters, digits, dashes, underscores, dots, and spaces are allowed.',
		stored: 'Stored',
		unreadable: 'Unreadable entries',
		unreadable_hint:
			'These files in the configuration folder are not configurations that can be loaded. Nothing of their content is shown.',
		unreadable_reason_empty: 'Empty file',
		unreadable_reason_not_utf8: 'Not UTF-8 text',
		unreadable_reason_not_json: 'Not JSON (possibly cut off)',
		unreadable_reason_not_a_configuration: 'JSON, but not a configuration',
		unreadable_reason_not_a_regular_file: 'Not a regular file (a folder or a pipe)',
		unreadable_reason_symlink: 'A symbolic link, which is not followed',
		unreadable_reason_cannot_read: 'Cannot be read',
		unreadable_not_deletable: 'This entry cannot be deleted here',
		no_saved: 'No saved configurations yet.',
		name_refused:
			'A module can’t store the module name this configuration holds: {reason} Loading it takes the channels and the watchdog, not the name.',
		name: 'Name',
		saved: 'Saved',
		load_disabled_hint: 'Connect to a module first',
		load_enabled_hint:
			'Apply this config to the editor; review on Channels and Watchdog, then Write',
		export: 'Export',
		delete: 'Delete',
		load_explainer:
			'This loads saved values into the editor on the Channels and Watchdog pages. Nothing is sent to the module until you click Write there.',
		presets: 'Presets',
		no_presets: 'No presets available.',
		import: 'Import',
		import_legacy: 'Convert .cfg',
		delete_title: 'Delete configuration',
		delete_confirm: 'Delete saved configuration "{name}"?',
		import_name_prompt: 'Configuration name:',
		import_name_exists:
			'A configuration named "{name}" already exists. Please choose a different name.'
	},
	// A commissioning run: one stored configuration written to one module after another
	commission: {
		title: 'Commissioning',
		intro:
			'Write one stored configuration to one module after another. Start the run, then connect each module in turn: it is read, you review what will change, and it is written and checked.',
		config_label: 'Configuration for the run',
		start: 'Start the run',
		no_configs: 'Store a configuration first; a run writes a stored configuration.',
		running_title: 'Commissioning with “{name}”',
		elsewhere:
			'A commissioning run with “{name}” is going on ({done, plural, one {# module done} other {# modules done}}): each module you connect is reviewed and written on whatever page is open. Its table is on the Configurations page.',
		open: 'Show the run',
		waiting_first:
			'Connect the first module: choose its port on the Module page, or plug in its adapter.',
		reading: 'Reading the module’s identity and settings…',
		asking_again: 'This module was already done in this run: answer the question.',
		review: 'Review what will change on this module, then write it.',
		writing: 'Writing the module…',
		checking: 'Checking what the module took…',
		last_verified: 'Module {n} of the run done, verified — connect the next one.',
		last_already:
			'Module {n} of the run already held the configuration, verified without a write — connect the next one.',
		last_failed:
			'Module {n} of the run is not done: its row says what is true about it. Connect the next one, or this one again.',
		last_skipped:
			'Module {n} of the run was not written: the review was cancelled. Connect the next one, or this one again.',
		last_not_again:
			'Not written again: this is module {n} of the run, done already. Connect the next one.',
		column_n: 'No.',
		column_serial: 'Serial number',
		column_model: 'Model',
		column_name: 'Name',
		column_result: 'Result',
		column_time: 'Time',
		no_rows: 'No module done yet.',
		result_verified: 'Written and verified',
		result_already: 'Held the configuration already: verified, nothing written',
		result_skipped: 'Not written: the review was cancelled',
		result_not_started: 'Not written: the write could not start; the notice above says why',
		result_unchecked: 'Written, not verified: the connection ended before the check',
		export: 'Export as CSV',
		exported: 'The table of the run was saved to {path}.',
		end: 'End the run',
		end_title: 'End the run without exporting its table?',
		end_message:
			'The table of this run has not been exported since its last module. Once the run ends, the table is gone. Keep the run to export it first.',
		end_confirm: 'End the run',
		end_cancel: 'Keep the run',
		again_title: 'Write this module again?',
		again_message:
			'This module was already done in this run at {time} (module {n}) — write it again?',
		again_confirm: 'Write again',
		again_cancel: 'Don’t write'
	},
	// Review before a write, verification after it, comparison with a stored configuration
	review: {
		function: 'Function',
		none: 'none',
		unused: 'not used',
		title: 'Write these changes to the module?',
		channels_message:
			'Only the checked channels are written; unchecked ones keep their edits. The module reboots afterwards.',
		watchdog_message: 'The module takes the new watchdog settings at once.',
		all_message:
			'Everything listed is written in one go: the name and the watchdog first, then the channels. The module reboots once, at the end.',
		all_message_no_reboot:
			'Everything listed is written in one go. No channel changes, so the module does not reboot.',
		write: 'Write',
		module: 'Module',
		new: 'New',
		nothing: 'Nothing differs from the module.',
		none_checked: 'No channel is checked. Check the channels to write, or cancel.',
		checking: 'Written. Checking what the module took…',
		verified: 'Written and verified',
		silent: 'Written, not verified: the module did not report back',
		silent_hint:
			'Check the cable and the power. The page shows the module’s values as soon as it reports them.',
		not_restarted: 'Written, not restarted',
		not_restarted_hint:
			'The module holds the new values but did not restart after the reset, so it still runs its old settings. Restart it, or switch it off and on again.',
		restart: 'Restart the module',
		mismatch: 'Written, but the module reports other values',
		mismatch_hint:
			'The module does not hold what was sent. Write again, or check whether someone changed the module at the same time.',
		sent: 'Sent',
		reported: 'Reported',
		write_again: 'Write again',
		dismiss: 'Dismiss',
		compare: 'Compare with module',
		compare_title: 'Compare "{name}" with the module',
		compare_message: 'What loading this configuration would change. Nothing is loaded or sent.',
		compare_same: 'The module holds exactly these values.',
		compare_waiting: 'The module has not reported all its settings yet. Try again in a moment.',
		stored: 'Stored',
		close: 'Close'
	},
	journal: {
		title: 'Service journal',
		history: 'History',
		history_empty: 'The journal holds nothing of this module yet.',
		when: 'Date',
		who: 'Who',
		what: 'What',
		result: 'Result',
		by: '{user} on {host}',
		op_connect: 'Connected',
		op_write: 'Write',
		op_check: 'Check after the write',
		op_flash: 'Firmware update',
		op_restore: 'Configuration restored',
		op_replace: 'Module replaced',
		op_other: 'Other',
		result_identified: 'Identified',
		result_no_identity: 'Did not identify itself',
		result_sent: 'Sent',
		result_verified: 'Verified',
		result_differs: 'The module reports something else',
		result_not_answered: 'Not answered',
		result_flashed: 'Updated',
		result_cancelled: 'Cancelled',
		result_failed: 'Failed',
		result_other: 'Other',
		show_changes: 'Show the changes ({count})',
		show_differences: 'Show what differs ({count})',
		flash_file: 'File {file}, {records} records, SHA-256 {sha256}',
		replaced: 'Took the place of {serial}',
		search: 'Search by serial number or name',
		modules: 'Modules',
		modules_empty: 'The journal holds no module yet. Connect a module to start it.',
		no_match: 'No module matches “{query}”. Check the serial number or the name.',
		serial: 'Serial number',
		model: 'Model',
		name: 'Last name',
		last: 'Last operation',
		choose: 'Choose a module to see its entries.',
		entries_of: 'Entries of {name}',
		more: 'Show older entries',
		export: 'Export as CSV',
		exported: 'The journal was saved to {path}.',
		not_stored:
			'The operation went on, but its journal entry could not be stored. {reason} Close other programs that use the journal, or move a damaged file aside; the next operation tries again.',
		dismiss: 'Dismiss'
	},
	replace: {
		offer:
			'This module is new to the journal. If it takes the place of a module of its model, it can get the configuration that module was last verified to hold.',
		candidate: '{name} · {serial} · last on {port}',
		choose: 'Replace {name}…',
		review_title: 'Replace {name}',
		review_message:
			'The module gets the configuration of {name} ({serial}), last verified on {date} by {user}.',
		write: 'Write and replace',
		done: '{result, select, verified {This module replaced {old}: written and verified.} unchanged {This module replaced {old}: it already held that configuration.} differs {This module replaced {old}, but it reports something else than was written. Look at its history and write again.} not_answered {This module replaced {old}, but it did not report back in time. Check its values and write again.} other {The replacement of {old} failed: the write did not go through. Look at the error, then try again.}}'
	},
	errors: {
		not_connected: 'Not connected.',
		already_connected: 'Already connected to {port}.',
		could_not_open: 'Could not open {port}: {detail}',
		write_failed: 'Write failed: {detail}',
		list_ports_failed: 'Could not list serial ports: {detail}',
		config_not_found: 'Saved configuration "{name}" not found.',
		config_unreadable:
			'The stored configuration "{name}" cannot be used: its file is no readable configuration. It is listed under “Unreadable entries”, with the reason.',
		config_exists:
			'A configuration named "{name}" was stored meanwhile. Please choose a different name.',
		config_unsafe_name: 'Name "{name}" contains invalid characters.',
		config_empty_name: 'Configuration name cannot be empty.',
		flash_cancelled: 'Firmware flash cancelled.',
		flash_no_bootloader:
			'The module on {port} was told to restart, but its bootloader never answered, so the firmware was not sent. The module may still run its old firmware, or be in its bootloader. Switch the module off and on while the search runs, then flash again.',
		flash_bad_line: 'Invalid HEX line {line}.',
		flash_timeout: 'Timeout waiting for bootloader response on line {line}.',
		flash_bad_response: 'Unexpected bootloader response on line {line}: {byte}.',
		flash_nothing_chosen:
			'No firmware file is chosen for the connected module. Choose “Flash firmware…” again.',
		flash_empty_file:
			'The selected HEX file is empty. Nothing was sent: the module was not touched and still runs its firmware.',
		flash_no_data:
			'"{file}" holds no firmware: it has no data records, only the end of the file. The module was not touched. Choose the HEX file of the firmware.',
		read_failed:
			'The connection to the module broke off during the firmware update ({detail}). Check that the adapter is plugged in; the module waits in its bootloader: flash again to finish.',
		read_file_failed: 'The HEX file could not be read ({detail}).',
		preset_not_found: 'There is no built-in configuration named "{name}".',
		config_name_too_long:
			'The name "{name}" is too long to be stored: file names here hold at most {limit} bytes (a letter such as ä takes two). Choose a shorter name.',
		store_full:
			'The disk that holds the configuration folder is full. Free some space on it, then save again.',
		store_read_only:
			'The configuration folder is read-only, so nothing can be saved or deleted there. Check the folder’s disk and permissions.',
		legacy_size:
			'"{file}" is not an Orlan .cfg file: expected {expected} bytes, got {got}. Choose a configuration file saved by the older Orlan tool.',
		legacy_content:
			'"{file}" is not an Orlan .cfg file: at byte {offset} it holds the unknown setting code {value}. Choose a configuration file saved by the older Orlan tool.',
		not_a_regular_file:
			'"{file}" is {kind, select, fifo {a named pipe} socket {a socket} character_device {a device} block_device {a device} directory {a folder} other {not an ordinary file}}, so it is not read. Choose a file saved on a disk.',
		file_too_large:
			'"{file}" is larger than {limit} bytes, far more than a file of its kind holds, so it is not read. Check that you chose the right file.',
		export_target_not_regular:
			'"{file}" is {kind, select, fifo {a named pipe} socket {a socket} character_device {a device} block_device {a device} directory {a folder} other {not an ordinary file}}, so nothing was exported there and it was left as it is. Choose a new file name or an existing file.',
		module_name_not_storable:
			'The module cannot store {kind, select, control {the control character {code_point}} other {the character “{character}” ({code_point})}} in its name. Use letters, digits, spaces and common punctuation.',
		module_name_too_long:
			'The module keeps at most {limit} characters of its name; this one has {length}.',
		journal_unavailable:
			'The service journal cannot be used: {reason, select, no_data_dir {there is no folder to keep it in} cannot_open {{path} cannot be opened} read_only {{path} is read-only} locked {another program holds {path}} corrupt {{path} is damaged or not a journal} too_new {{path} was written by a newer version of this program} full {the disk holding {path} is full} other {{path} failed}}.',
		replace_refused:
			"{reason, select, not_new {This module was written to before, so it takes no other module's place; write to it as usual.} unknown_module {The journal knows no module {old}.} same_module {This is module {old} itself, not a replacement.} other_model {Module {old} is of another model: a replacement must be of the same model.} other {The journal holds no verified configuration of module {old}: no write to it was checked as verified.}} Nothing was sent.",
		internal: 'Internal error: {detail}'
	},
	// Connection notices and error explanations
	notices: {
		dismiss: 'Dismiss',
		connection: {
			in_bootloader_status: 'In its bootloader',
			in_bootloader: 'The module is waiting in its bootloader: a firmware update did not finish.',
			in_bootloader_hint:
				'Flash firmware to finish it. Until then the module on {port} reports no values.',
			no_answer_status: 'No answer',
			no_answer: 'No module answered on {port}',
			no_answer_hint:
				"Check that the module is powered, that its cable is plugged in and that {port} is the module's port. The connection stays open: the module's values appear as soon as it answers.",
			lost: 'Connection to {port} lost',
			lost_hint:
				'The adapter was unplugged or the module went silent. Check the cable and the power, then connect again.',
			reconnect: 'Connect again'
		},
		firmware: {
			search_hint:
				'The bootloader has not answered yet. Check that the module is powered and connected to {port}. You can cancel the search.',
			search_hint_answered:
				'The module on {port} answered before the restart, but its bootloader has not answered. Switch the module off and on while the search runs: its bootloader starts at power-up. You can cancel the search.',
			cancelled_at:
				'Firmware flash cancelled at line {current} of {total}: the module waits in its bootloader; flash again to finish.',
			cancelled_before:
				'Firmware flash cancelled before the first line. If the bootloader had answered, the module waits in it: flash again to finish, or restart the module.'
		},
		ports: {
			simulated: 'Simulated module',
			virtual: 'Virtual port',
			usb: 'USB serial'
		},
		errors: {
			port_in_use: '{port} is in use by another program. Close that program, then try again.',
			port_in_use_by:
				'{port} is in use by {program} (process {pid}). Close that program, then try again.',
			port_no_permission:
				'You have no permission to open {port}. Your user needs access to it, usually through the group that owns it; log in again once it has been given.',
			port_missing:
				'{port} is not there any more. Check that the adapter is plugged in, then choose the port again.',
			port_not_a_tty:
				'{port} is not a serial port. Choose the port of the adapter the module is connected to.',
			backup_disk_full:
				'The disk that holds the configuration folder is full, so the backup of the module’s settings could not be stored. Nothing was sent: the module was not touched and still runs its firmware. Free some space on it, then flash again.',
			backup_not_stored:
				'The backup of the module’s settings could not be stored in the configuration folder. Nothing was sent: the module was not touched and still runs its firmware. Check the folder’s disk and permissions, then flash again.',
			hex_bad_line:
				'Line {line} of the HEX file {rule, select, empty_line {is empty} no_colon {does not start with ":"} not_hex {holds a character that is not a hex digit} odd_digits {has an odd number of hex digits} cut_short {is cut short} bad_length {has a byte count that does not match its length} checksum {has a wrong checksum} bad_type {has an unknown record type} after_end {comes after the end-of-file record} no_end {is the last one, but not an end-of-file record} other {is not an Intel HEX record}}. Check that you chose the right file. Nothing was sent: the module was not touched and still runs its firmware.',
			hex_refused:
				'The bootloader refused line {line} of the HEX file (answer {byte}): the record is damaged or not meant for this module. The module waits in its bootloader: flash a correct file to finish.',
			hex_unreadable:
				'The HEX file could not be read ({detail}). Choose an Intel HEX text file. Nothing was sent: the module was not touched and still runs its firmware.'
		}
	},
	// Field hints and checks
	fields: {
		range_hint: '{min}–{max}\u00a0{unit}, step\u00a0{step}',
		empty: 'No value. Enter {min}–{max}\u00a0{unit}, step\u00a0{step}.',
		not_a_number: 'Not a number. Enter {min}–{max}\u00a0{unit}, step\u00a0{step}.',
		negative: 'Below 0. Enter {min}–{max}\u00a0{unit}, step\u00a0{step}.',
		fraction: 'Whole numbers only. Enter {min}–{max}\u00a0{unit}, step\u00a0{step}.',
		too_large:
			'The module holds at most {limit}\u00a0{unit}. Enter {min}–{max}\u00a0{unit}, step\u00a0{step}.',
		unusual: 'Outside the usual {min}–{max}\u00a0{unit}; written as it is.',
		input_label: 'Input {input}',
		input_inverted_label: 'Input {input} inverted',
		output_label: 'Output {output}',
		input_off: 'Input {input}: off.',
		input_on: 'Input {input}: on.',
		input_inverted: 'Input {input}: inverted (¬).',
		click_on: 'Click to switch it on.',
		click_invert: 'Click to invert it.',
		click_off: 'Click to switch it off.',
		legend_off: 'off',
		legend_on: 'on',
		legend_inverted: 'inverted',
		legend_cycle: 'A click steps an input: off → on → inverted → off.',
		name_count: '{count}/{max}',
		name_limit: 'At most {max} characters.',
		name_keys: 'Enter writes, Esc discards.'
	},
	// Questions before losing work
	questions: {
		cancel: 'Cancel',
		continue: 'Continue',
		close_title: 'Close Orlan Config?',
		close_unwritten:
			'Your changes to channels, watchdog or module name have not been written to the module. Closing the window discards them.',
		close_anyway: 'Close anyway',
		disconnect_title: 'Disconnect from the module?',
		disconnect_unwritten:
			'Your changes to channels, watchdog or module name have not been written to the module. Disconnecting discards them.',
		disconnect_anyway: 'Disconnect anyway',
		half_written_title: 'Leave the module half-written?',
		half_written_write:
			'A write to the module is still running. Stopping it now leaves the module half-written, with some settings new and some old. Choose Cancel to let it finish.',
		half_written_flash:
			'A firmware update is still running. Stopping it now leaves the module half-written, with incomplete firmware. Choose Cancel to let it finish.',
		replace_title: 'Replace "{name}"?',
		replace_message:
			'A configuration named "{name}" is already stored. Saving replaces it with the values the module holds now.',
		replace: 'Replace',
		import_title: 'Import configuration',
		convert_title: 'Store converted configuration',
		name_required: 'Enter a name for the configuration.'
	},
	// Ports: live list, diagnosis, reconnect
	ports: {
		with_serial: '{description} · S/N {serial}',
		serial_only: 'S/N {serial}',
		diagnosis: {
			label: 'What stands in the way',
			missing: '{port} is not there',
			missing_fix:
				'The adapter is not plugged in, or it was unplugged. Plug it in, then choose its port again.',
			no_permission: 'No permission to open {port}',
			no_permission_folder:
				'{port} lies in the folder {folder}, which {user} may not enter. Ask the administrator of this computer for access to it, or choose the adapter’s port under /dev.',
			no_permission_no_group:
				'{user} may not open {port}, and no group gives access to it. Ask the administrator of this computer for access.',
			no_permission_relogin:
				'{user} is already in the group {group}, which may open {port}, but this login started before that. Log out and back in, then connect again.',
			no_permission_join:
				'Only members of the group {group} may open {port}. Add yourself to it with the command below, then log out and back in.',
			in_use: '{port} is in use',
			in_use_unknown: 'Another program has {port} open. Close it there, then connect again.',
			in_use_program:
				'{program} (process {pid}) has {port} open. Close it there, then connect again.',
			in_use_self:
				'Another copy of Orlan Config ({program}, process {pid}) has {port} open. Close it there, then connect again.',
			in_use_modem_manager_rule:
				'ModemManager (process {pid}) probes {port} as if it were a modem. The command below adds a udev rule to /etc/udev/rules.d/99-orlan-config.rules that tells it to leave this adapter alone; then plug the adapter in again.',
			in_use_modem_manager_stop:
				'ModemManager (process {pid}) probes {port} as if it were a modem. Stop it with the command below while you work with the module.',
			not_a_tty: '{port} is not a serial port',
			not_a_tty_fix: 'Choose the port of the adapter the module is connected to.',
			none: 'Nothing stands in the way of opening {port} now',
			none_fix: 'It was busy for a moment only. Connect again.',
			copy: 'Copy command',
			copied: 'Copied'
		},
		waiting: {
			status: 'Waiting to connect again',
			lost_hint:
				'Waiting for the adapter: as soon as it is plugged in again, the connection is made again on its own (for up to 10 minutes).',
			flash:
				'Waiting for the module on {port}: the connection is made again on its own as soon as it is back.',
			stop: 'Stop waiting'
		},
		reconnected: {
			title: 'Connected to {port} again',
			hint: 'The connection was made again on its own as soon as the port could be opened.'
		}
	},
	// Confirming a firmware update, and the backup made before it
	backup: {
		confirm_title: 'Flash this firmware?',
		confirm_message:
			'Check the file and the module. Nothing is sent to the module until you choose Flash.',
		file: 'File',
		file_value: '{name} · {size} bytes · {records} records',
		module: 'Module',
		module_value: '{model} · serial {serial} · firmware {firmware}',
		backup: 'Backup',
		backup_value: 'The module’s settings are stored first, as “{name}”.',
		no_backup: 'None: the module has not reported all its settings yet, so they cannot be stored.',
		confirm: 'Flash',
		restore_text:
			'The module’s settings from before the update are stored as “{name}”. The update may have reset them.',
		restore: 'Restore configuration',
		restoring: 'Restoring…',
		restored:
			'“{name}” is loaded into the editors. Nothing is sent to the module until you restore it here in one go, or write it on the Module, Channels and Watchdog pages.',
		restore_same: 'The module holds the settings of “{name}” already. Nothing was written.',
		restore_title: 'Restore “{name}” on the module?',
		restore_confirm: 'Restore',
		restore_and_reboot: 'Restore & reboot'
	},
	// What a field makes of a typed number, when that is not simply the number
	typed: {
		name_nearest: 'Use “{name}”',
		ambiguous:
			'This number can be read two ways. Type it without thousands separators, with “{decimal}” before the decimals.',
		unknown_unit: 'Unknown unit “{unit}”. Use ms, s, min or h.',
		below_step_meant: 'Below one step of {step}\u00a0{unit}; did you mean {suggestion}?',
		below_step: 'Below one step of {step}\u00a0{unit}; the module would store 0.',
		rounded: '= {value}\u00a0{unit}: the module counts in steps of {step}\u00a0{unit}.',
		rounded_unusual:
			'= {value}\u00a0{unit}: the module counts in steps of {step}\u00a0{unit}. Outside the usual {min}–{max}\u00a0{unit}; written as it is.',
		converted: '= {value}\u00a0{unit}',
		timeout_rounded: '= {value}\u00a0s: the timeout is set in steps of {step}\u00a0s.',
		timeout_rounded_unusual:
			'= {value}\u00a0s: the timeout is set in steps of {step}\u00a0s. Outside the usual {min}–{max}\u00a0s; written as it is.',
		timeout_below_step:
			'Below one step of {step}\u00a0s: it would switch the watchdog off. Type 0 to switch it off.'
	},
	// Marks in the review on values that deserve a second look
	review_marks: {
		name_message: 'The module takes the new name at once.',
		unusual: 'Outside the usual {min}–{max}\u00a0{unit}',
		zero_time: 'A time of 0',
		note: 'Values marked ⚠ are unusual: check them before writing.'
	},
	// What loading a configuration or preset changed in the editors
	loaded: {
		text: '“{name}” loaded: {changes}. Nothing is sent to the module until you write.',
		channels: '{count, plural, one {# channel changed} other {# channels changed}}',
		channels_and_watchdog:
			'{count, plural, one {# channel and the watchdog changed} other {# channels and the watchdog changed}}',
		watchdog: 'the watchdog changed',
		nothing: 'nothing changed, the editors held these values already',
		watchdog_off: 'the watchdog is now off',
		watchdog_on: 'the watchdog is now on, with a timeout of {seconds}\u00a0s'
	},
	// The connection's status and what confirms an action
	status: {
		unwritten: 'unwritten changes',
		show_module: 'Show the module',
		waiting_for_module: 'Waiting for the module…',
		port_gone: 'not there any more',
		saved: 'Saved “{name}” to your stored configurations.',
		exported: 'Exported “{name}” to {path}.',
		field_quoted: '“{name}”',
		write_blocked:
			'{count, plural, one {Write is off: the field {fields} holds a value that cannot be written.} other {Write is off: the fields {fields} hold values that cannot be written.}}'
	},
	// What became of a write that did not run to its end, and of edits kept through a lost connection
	write_account: {
		title: 'The write did not run to its end',
		outputs_written: '{count, plural, one {output {list} written} other {outputs {list} written}}',
		outputs_unconfirmed:
			'{count, plural, one {output {list} sent, but the module did not confirm it} other {outputs {list} sent, but the module did not confirm them}}',
		outputs_not_written:
			'{count, plural, one {output {list} not written} other {outputs {list} not written}}',
		restarted: 'the module restarted',
		restart_unconfirmed:
			'the restart was sent, but the connection ended before the module announced itself again',
		restart_ignored: 'the module did not restart, so it still runs its old settings',
		restart_not_sent: 'the module was not restarted, so it still runs its old settings',
		watchdog_written: 'The watchdog was written.',
		watchdog_unconfirmed: 'The watchdog was sent, but the module did not confirm it.',
		watchdog_not_written: 'The watchdog was not written; the module keeps its old watchdog.',
		name_written: 'The module name was written.',
		name_unconfirmed: 'The module name was sent, but the module did not confirm it.',
		name_not_written: 'The module name was not written; the module keeps its old name.',
		name_part_written: 'the module name written',
		name_part_unconfirmed: 'the module name sent, but the module did not confirm it',
		name_part_not_written: 'the module name not written',
		watchdog_part_written: 'the watchdog written',
		watchdog_part_unconfirmed: 'the watchdog sent, but the module did not confirm it',
		watchdog_part_not_written: 'the watchdog not written',
		finish_waiting: 'The write can be finished once the module is connected and has reported.',
		finish: 'Finish the write',
		keep_editing: 'Keep editing',
		dropped:
			'Another module answered on {port}. The edits kept from the lost connection were for the module before, so they were dropped; the editors show this module’s values.'
	},
	// A channel's timing diagram in words, for screen readers and the review
	timing: {
		idle: '{output}: {func}, no timing.',
		no_input: '{output}: {func}, but no input drives it.',
		no_input_caption: '{func}: no input',
		input_on: 'input {input} is on',
		input_off: 'input {input} is off',
		input_rise: 'input {input} comes on',
		input_fall: 'input {input} goes off',
		signal_on: 'its input signal ({inputs}) is on',
		signal_rise: 'its input signal ({inputs}) comes on',
		signal_fall: 'its input signal ({inputs}) goes off',
		does: {
			direct: '{output}: on while {on}.',
			anzug: '{output}: on {t1} after {rise}; off when {fall}.',
			abfall: '{output}: on when {rise}; off {t1} after {fall}.',
			blink: '{output}: blinks {t1} on, {t2} off while {on}.',
			period: '{output}: on for {t1} of every {t2} while {on}.',
			puls: '{output}: on for {t1} when {rise}.',
			puls0: '{output}: on for {t1} when {fall}.'
		}
	}
} satisfies Catalogue;

export default en;
