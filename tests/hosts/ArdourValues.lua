-- Run by ardour_values_test.sh in Ardour's Lua session tool (ardour7-lua), once per format:
-- inserts the plug-in on a track of a new session with the dummy audio back end and checks
-- the values Ardour holds for its parameters, and for the LV2 also the values in the
-- plug-in state Ardour saves, after insertion, after a state change and after the session
-- is saved, closed and loaded again. Each problem is printed on a line starting "FAIL";
-- the last line is "RESULT pass" or "RESULT fail <count>".
--
-- Environment: FORMAT (LV2 or VST3), PLUGIN (the LV2 URI or the VST3 class ID),
-- SESSION_DIR (a folder that does not exist yet).

local format = os.getenv ("FORMAT")
local pluginId = os.getenv ("PLUGIN")
local sessionDir = os.getenv ("SESSION_DIR")
local sessionName = "values"
local failures = 0
local notes = {}

local function fail (text)
	failures = failures + 1
	print ("FAIL " .. format .. ": " .. text)
end

local function near (a, b)
	return math.abs (a - b) <= 1e-4 * math.max (1, math.abs (b))
end

-- Values set from outside come back as the plug-in keeps them: on its parameter's grid
-- (0.1 ms, 0.01 Hz, ...). Within 1 % of the control's range counts as the same; the values
-- the test sets lie at least half the range away from the defaults.
local function sameSetting (ac, a, b)
	local d = ac:desc ()
	return math.abs (a - b) <= 0.01 * (d.upper - d.lower)
end

-- The parameter's name as the tests know it: the ID for the LV2 (Ardour names its
-- property controls "property-<URI>:<ID>"), the name for the VST3.
local function shortName (ac)
	local name = ac:name ()
	if format == "LV2" then
		return name:match ("^property%-.*:([^:]+)$")
	end
	return name
end

-- The plug-in's parameter controls, by short name (Ardour's own controls left out).
local function controls (proc)
	local result = {}
	local automatable = proc:to_automatable ()
	for param in automatable:all_automatable_params ():iter () do
		local ac = automatable:automation_control (param, false)
		local name = shortName (ac)
		if name and name ~= "hidden" then
			result[name] = ac
		end
	end
	return result
end

-- A value for each control that differs from its default: the end of its range farther
-- from the default (on the grid of every stepped parameter, whatever its step; a switch's
-- other state).
local function changedValue (ac)
	local d = ac:desc ()
	if math.abs (d.upper - d.normal) >= math.abs (d.normal - d.lower) then
		return d.upper
	end
	return d.lower
end

-- Compares every control with `expected` (a function of the control); returns how many
-- differ and prints the first few.
local function countDifferences (cs, expected, same)
	same = same or function (_, a, b) return near (a, b) end
	local differ, shown = 0, 0
	local names = {}
	for name in pairs (cs) do names[#names + 1] = name end
	table.sort (names)
	local lines = {}
	for _, name in ipairs (names) do
		local ac = cs[name]
		local want = expected (name, ac)
		if not same (ac, ac:get_value (), want) then
			differ = differ + 1
			if shown < 4 then
				lines[#lines + 1] = string.format ("%s %.6g instead of %.6g", name, ac:get_value (), want)
				shown = shown + 1
			end
		end
	end
	return differ, #names, table.concat (lines, ", ")
end

local function checkControls (stage, cs, expected, same)
	local differ, count, sample = countDifferences (cs, expected, same)
	if count == 0 then
		fail (stage .. ": no parameter controls")
	elseif differ > 0 then
		fail (string.format ("%s: %d of %d controls differ (%s)", stage, differ, count, sample))
	else
		print (string.format ("ok %s: %s, all %d controls", format, stage, count))
	end
end

-- JUCE's base64 variant ("<byte count>.<characters>", six bits a character, least
-- significant bit first) decoded to a string of bytes.
local function decodeJuceBase64 (text)
	local count, chars = text:match ("^(%d+)%.(.*)$")
	if not count then return nil end
	count = tonumber (count)
	local alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
	local bytes = {}
	for i = 1, count do bytes[i] = 0 end
	for i = 1, #chars do
		local v = alphabet:find (chars:sub (i, i), 1, true) - 1
		for b = 0, 5 do
			local bit = 6 * (i - 1) + b
			local index = (bit >> 3) + 1
			if (v >> b) & 1 == 1 and index <= count then
				bytes[index] = bytes[index] | (1 << (bit & 7))
			end
		end
	end
	local parts = {}
	for i = 1, count do parts[i] = string.char (bytes[i]) end
	return table.concat (parts)
end

-- The parameter values in the newest LV2 state Ardour saved for the plug-in (the JUCE
-- state string in plugins/<id>/state<n>/state.ttl), by ID.
local function savedLv2Values ()
	local newest, newestNumber = nil, -1
	local listing = io.popen ("ls -1d '" .. sessionDir .. "'/plugins/*/state*/state.ttl 2>/dev/null")
	for path in listing:lines () do
		local n = tonumber (path:match ("/state(%d+)/state%.ttl$")) or 0
		if n > newestNumber then newest, newestNumber = path, n end
	end
	listing:close ()
	if not newest then return nil end
	local file = io.open (newest)
	local ttl = file:read ("a")
	file:close ()
	local encoded = ttl:match (":StateString>%s+\"([^\"]+)\"")
	local blob = encoded and decodeJuceBase64 (encoded)
	if not blob then return nil end
	local values = {}
	for id, value in blob:gmatch ("<PARAM id=\"([^\"]+)\" value=\"([^\"]+)\"") do
		values[id] = tonumber (value)
	end
	return values
end

-- Saves the session until the plug-in's saved state holds `expected` (the host hands new
-- values to the plug-in in its next processing cycles), for at most ten seconds.
local function checkSavedLv2State (stage, session, cs, expected, same)
	same = same or function (_, a, b) return near (a, b) end
	local differ, sample
	for _ = 1, 200 do
		session:save_state ("", false, false, false, false, false)
		local values = savedLv2Values () or {}
		differ, sample = 0, {}
		for name, ac in pairs (cs) do
			local want = expected (name, ac)
			if values[name] == nil or not same (ac, values[name], want) then
				differ = differ + 1
				if #sample < 4 then
					sample[#sample + 1] = string.format ("%s %s instead of %.6g", name, tostring (values[name]), want)
				end
			end
		end
		if differ == 0 then break end
		ARDOUR.LuaAPI.usleep (50000)
	end
	if differ > 0 then
		fail (string.format ("%s: the plug-in's saved state differs in %d parameters (%s)", stage, differ,
		                     table.concat (sample, ", ")))
	else
		print (string.format ("ok %s: %s, the plug-in's saved state", format, stage))
	end
end

local function defaultOf (_, ac) return ac:desc ().normal end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)

local session = create_session (sessionDir, sessionName, 48000)
assert (session, "no session")
local track = session:new_audio_track (2, 2, nil, 1, "Echo", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local proc = ARDOUR.LuaAPI.new_plugin (session, pluginId, ARDOUR.PluginType[format], "")
if proc:isnil () then
	print ("FAIL " .. format .. ": Ardour cannot load " .. pluginId)
	print ("RESULT fail 1")
	close_session ()
	return
end
track:add_processor_by_index (proc, 0, nil, true)
local plugin = proc:to_insert ():plugin (0)
local cs = controls (proc)

-- After insertion: every control holds the plug-in's default.
if format == "LV2" then
	-- Ardour 7's controls for LV2 parameters (lv2:Parameter properties) take values only
	-- from Ardour itself, never from the plug-in (not from patch:Set, not from a state):
	-- they start at 0. Counted and shown, not failed: no plug-in can change it.
	local differ, count, sample = countDifferences (cs, defaultOf)
	notes[#notes + 1] = string.format ("after insertion %d of %d LV2 property controls do not hold the default (%s)",
	                                   differ, count, sample)
else
	checkControls ("after insertion", cs, defaultOf)
end

-- The types Ardour read: switches are check boxes, choices step by whole numbers.
local switches, integers = 0, 0
for _, ac in pairs (cs) do
	if ac:desc ().toggled then switches = switches + 1 end
	if ac:desc ().integer_step then integers = integers + 1 end
end
print (string.format ("ok %s: %d switches, %d stepped controls", format, switches, integers))
if format == "LV2" and (switches < 10 or integers < 4) then
	fail (string.format ("Ardour sees %d switches and %d stepped controls", switches, integers))
end

-- A state change: new values through Ardour's controls, then, for the LV2, the bundle's
-- "Default program" preset. (Loading a VST3 preset from the Lua tool hangs Ardour 7.3:
-- VST3PI::restartComponent waits on a lock while it loads the preset's state, whichever
-- VST3 plug-in it is; so the VST3's state change is the one through the controls.)
local defaultsPreset
if format == "LV2" then
	defaultsPreset = plugin:preset_by_label ("Default program")
	if not defaultsPreset or not defaultsPreset.valid then
		fail ("Ardour does not list the Default program preset")
	end
end

local changed = {}
for name, ac in pairs (cs) do
	changed[name] = changedValue (ac)
	ac:set_value (changed[name], PBD.GroupControlDisposition.NoGroup)
end
local function changedOf (name) return changed[name] end
checkControls ("after a change through Ardour", cs, changedOf)
if format == "LV2" then
	checkSavedLv2State ("after a change through Ardour", session, cs, changedOf, sameSetting)
end

if defaultsPreset and defaultsPreset.valid then
	if not plugin:load_preset (defaultsPreset) then
		fail ("the Default program preset does not load")
	else
		checkSavedLv2State ("after the Default program preset", session, cs, defaultOf)
		local differ, count = countDifferences (cs, defaultOf)
		notes[#notes + 1] = string.format ("after the preset %d of %d LV2 property controls do not hold the default",
		                                   differ, count)
	end
end

-- Save, close, load: the values set last come back.
for name, ac in pairs (cs) do
	ac:set_value (changed[name], PBD.GroupControlDisposition.NoGroup)
end
if format == "LV2" then
	checkSavedLv2State ("before saving", session, cs, changedOf, sameSetting)
end
session:save_state ("", false, false, false, false, false)
close_session ()

session = load_session (sessionDir, sessionName)
if not session then
	fail ("the session does not load again")
else
	local route = session:route_by_name ("Echo")
	local reloaded = (not route:isnil ()) and route:nth_plugin (0) or nil
	if not reloaded or reloaded:isnil () then
		fail ("the plug-in is not on the track after loading")
	else
		local reloadedControls = controls (reloaded)
		if format == "LV2" then
			-- Ardour 7.3 does not even restore its own values of LV2 property controls.
			local differ, count = countDifferences (reloadedControls, changedOf, sameSetting)
			notes[#notes + 1] = string.format ("after loading the session %d of %d LV2 property controls do not hold "
			                                   .. "the values set before saving", differ, count)
		else
			checkControls ("after saving and loading the session", reloadedControls, changedOf, sameSetting)
		end
		if format == "LV2" then
			checkSavedLv2State ("after saving and loading the session", session, reloadedControls, changedOf,
			                    sameSetting)
		end
	end
	close_session ()
end

for _, note in ipairs (notes) do
	print ("note " .. format .. ": " .. note)
end
if failures == 0 then
	print ("RESULT pass")
else
	print ("RESULT fail " .. failures)
end
