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
		firmware: 'Firmware'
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
		discard: 'Discard',
		write_and_reboot: 'Write & reboot',
		writing_channel: 'Writing channel {index}…',
		rebooting: 'Rebooting…',
		waiting: 'Reading channel configuration…',
		inputs: 'Inputs',
		output: 'Output',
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
		outputs: 'Outputs'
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
		drives_outputs: 'Input → Output Mapping',
		input: 'Input',
		outputs: 'Outputs',
		no_outputs: 'None'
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
			'The module will reboot during flashing. Any unsaved channel, watchdog, or name edits will be lost. Continue?'
	},
	configs: {
		save_current: 'Save configuration',
		save_when_disconnected: 'Connect to a module to save its configuration.',
		save_waiting: 'Reading module configuration…',
		name_placeholder: 'Name',
		save: 'Save',
		name_help: 'Letters, digits, dashes, underscores, dots, and spaces are allowed.',
		stored: 'Stored',
		no_saved: 'No saved configurations yet.',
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
		delete_confirm: 'Delete saved configuration "{name}"?',
		import_name_prompt: 'Configuration name:',
		import_name_exists:
			'A configuration named "{name}" already exists. Please choose a different name.'
	},
	errors: {
		not_connected: 'Not connected.',
		already_connected: 'Already connected to {port}.',
		could_not_open: 'Could not open {port}: {detail}',
		write_failed: 'Write failed: {detail}',
		list_ports_failed: 'Could not list serial ports: {detail}',
		config_not_found: 'Saved configuration "{name}" not found.',
		config_unsafe_name: 'Name "{name}" contains invalid characters.',
		config_empty_name: 'Configuration name cannot be empty.',
		flash_cancelled: 'Firmware flash cancelled.',
		flash_bad_line: 'Invalid HEX line {line}.',
		flash_timeout: 'Timeout waiting for bootloader response on line {line}.',
		flash_bad_response: 'Unexpected bootloader response on line {line}: {byte}.',
		flash_empty_file: 'The selected HEX file is empty.',
		internal: 'Internal error: {detail}'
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
	}
} satisfies Catalogue;

export default en;
