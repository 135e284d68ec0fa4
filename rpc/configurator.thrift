// Interface of the hardware-configuration back end.
// Field ids, names, types and enumeration numbers are the wire contract with the back end.

namespace cpp velden.config_hw.rpcapi

enum ChoiceGuidance {
  PREFERRED = 0,
  VALID = 1,
  CONSTRAINED = 2
}

enum PlacementHandling {
  RETAIN_ALL = 0,
  MOVE_AUTO_PLACED = 1,
  MOVE_ALL = 2
}

enum FixitAction {
  ENABLE_BLOCK = 0,
  DISABLE_BLOCK = 1,
  PARAMETER_VALUE = 2,
  SET_DEVICES = 3,
  SET_ALIAS = 4
}

enum ImagePosition {
  INLINE_INDENTED = 1,
  INLINE_FULL_WIDTH = 2,
  OUTSET = 3
}

enum LocationDisplayMode {
  STATIC = 0,
  DYNAMIC = 1
}

enum LocationBehavior {
  UNKNOWN = 0,
  ENABLED = 1,
  DISABLED = 2,
  CONTENTS = 4
}

// Bit set.
enum MemoryCapability {
  NONE = 0,
  EXECUTABLE = 1,
  WRITABLE = 2,
  READABLE = 4,
  PROGRAMMABLE = 8,
  NONVOLATILE = 16,
  SECURE = 32,
  ICACHE = 64
}

// Bit set; ALL is the union of the seven field bits.
enum MemoryEditableField {
  NONE = 0,
  NAME = 1,
  SIZE = 2,
  ADDRESS = 4,
  CORES = 8,
  MEMORY_ID = 16,
  DESCRIPTION = 32,
  PROTECTION = 64,
  ALL = 127
}

enum MigrationStatus {
  PREVIEW = 0,
  NOT_SUPPORTED = 1,
  NO_CHANGE_REQUIRED = 2,
  FAILED = 3,
  PARTIAL = 4,
  COMPLETE = 5
}

enum NoticeSeverity {
  ERROR = 0,
  WARNING = 1,
  INFO = 2
}

enum ParamType {
  BOOLEAN = 0,
  RANGE = 1,
  CHOICE = 2,
  SIGNAL = 3,
  MUX = 4,
  MUX_ARM = 5,
  CUSTOM_TOOL = 6,
  STRING = 7,
  DOC = 8,
  BLOCK = 9,
  IMAGE = 10,
  PLACEMENT = 11,
  PERSONALITY = 12
}

enum ServerMessageType {
  STATE_CHANGED = 0,
  SNAPSHOTS_INVALID = 1,
  COMPLETE_REFRESH_REQUIRED = 2,
  DEVICES_CHANGED = 3
}

enum ResponseType {
  OK = 0,
  ERROR = 1,
  WARNING = 2,
  INFO = 3
}

struct Response {
  1: ResponseType type,
  2: optional string message
}

struct LocationInfo {
  1: string deviceId,
  2: string id,
  3: optional string displayName,
  4: optional string categoryName,
  5: optional string displayPath,
  6: optional LocationDisplayMode displayMode,
  7: optional i32 idx,
  8: optional i32 maxIdx,
  9: optional string type
}

struct PersonalityTemplate {
  1: string id,
  2: optional string displayName,
  3: optional string file
}

struct RouteResources {
  1: list<string> switches,
  2: list<string> wires
}

struct DynamicSwitchInfo {
  1: string switchAlias,
  2: string id
}

struct DynamicSwitchGroupInfo {
  1: string groupAlias,
  2: list<DynamicSwitchInfo> switches
}

struct GotoLocation {
  1: string locationId,
  2: optional string paramId
}

struct ParamChoiceEntry {
  1: string id,
  2: string displayName,
  3: optional ChoiceGuidance guidance,
  4: optional LocationInfo location
}

struct ParamChoiceInfo {
  1: list<ParamChoiceEntry> choices,
  2: bool multiSelect,
  3: optional bool emptyAllowed,
  4: optional string role,
  5: optional string parentParam
}

struct ParamCustomInfo {
  1: string path,
  3: list<string> cmdArgs
}

struct ParamDocInfo {
  1: string linkText
}

struct ParamImageInfo {
  1: ImagePosition position,
  2: optional map<string, string> substitutions,
  3: optional string outsetLinkText,
  4: optional bool hideOutsetLink
}

struct ParamRangeInfo {
  1: double minimum,
  2: double maximum,
  3: double increment,
  4: i32 numDecimalPlaces,
  5: string minimumDisplay,
  6: string maximumDisplay,
  7: string incrementDisplay
}

struct Param {
  1: string id,
  2: string displayName,
  3: list<string> groups,
  4: string desc,
  5: string value,
  6: bool visible,
  7: bool editable,
  8: ParamType type,
  9: optional ParamRangeInfo rangeInfo,
  10: optional ParamChoiceInfo choiceInfo,
  11: optional ParamCustomInfo customToolInfo,
  12: optional ParamDocInfo docInfo,
  13: optional string gotoLocationId,
  14: optional string gotoParamId,
  15: optional ParamImageInfo imageInfo,
  16: optional string baseId,
  17: optional bool referenced,
  18: optional list<GotoLocation> gotoLocations
}

struct Personality {
  1: string id,
  2: LocationInfo locationId,
  3: PersonalityTemplate personalityTemplate,
  4: list<Param> parameters,
  5: string defaultName,
  6: string identifierName,
  7: string lockReason,
  8: string disableCodeGenReason,
  9: bool manuallyPlaced,
  10: optional string parentId,
  11: optional list<Param> allParameters,
  12: optional string instanceId,
  13: optional map<string, string> exposedMembers
}

struct PersonalityResponse {
  1: Response response,
  2: optional Personality personality
}

struct PersonalityTemplateData {
  1: LocationInfo location,
  2: PersonalityTemplate personalityTemplate,
  3: optional map<string, string> parameters,
  4: optional string instanceId
}

struct LocationAndTemplate {
  1: LocationInfo location,
  2: PersonalityTemplate personalityTemplate
}

struct ChangeData {
  1: PersonalityTemplate personalityTemplate,
  2: LocationInfo oldLocationId,
  3: LocationInfo newLocationId,
  4: map<string, string> parameters,
  5: list<ChangeData> subPersonalities,
  6: optional bool newLocationLocked
}

struct ChangeDataResponse {
  1: Response response,
  2: optional list<ChangeData> changes
}

struct DeviceDesc {
  1: string id,
  2: string mpn,
  3: optional string category
}

struct DiagramShapesAndText {
  1: map<string, string> shapeMap,
  2: map<string, string> textMap,
  3: map<string, string> tooltipMap,
  4: list<string> hiddenShapes,
  5: map<string, string> parameterMap,
  6: string jsonShapes,
  7: string jsonMotifs
}

struct FilePropertyMessages {
  1: optional string infoForLastSaveWithMsg,
  2: optional string warningFormatChangeOnSaveMsg
}

struct Fixit {
  1: FixitAction action,
  2: string description,
  3: optional LocationInfo location,
  4: optional string locationDisplay,
  5: optional PersonalityTemplate personalityTemplate,
  6: optional string paramId,
  7: optional string paramDisplay,
  8: optional string paramValue,
  9: optional list<string> devices,
  10: optional list<string> aliases,
  11: optional string armId
}

struct FixitBatch {
  1: string description,
  2: list<Fixit> fixits
}

struct Notice {
  1: list<string> ownerPath,
  2: string ownerPathDisplay,
  3: NoticeSeverity severity,
  4: string message,
  5: list<Fixit> fixits,
  6: bool isRootCause,
  7: optional list<FixitBatch> fixitBatches
}

struct MemoryRegion {
  1: string guid,
  2: string name,
  3: string memoryId,
  4: i64 address,
  5: i64 size,
  6: list<string> cores,
  7: MemoryEditableField editableFields,
  8: MemoryCapability requiredCapabilities,
  9: optional string description,
  10: optional string protection,
  11: optional string locationId
}

struct MigrationItem {
  1: string displayName,
  2: string message,
  3: MigrationStatus status
}

struct UpdatePersonalitiesResponse {
  1: Response response,
  2: optional list<MigrationItem> migrationResults
}

struct Route {
  1: string id,
  2: string displayName,
  3: list<string> terminals,
  4: RouteResources locked,
  5: RouteResources unlocked,
  6: bool reserved,
  7: string reservedReason,
  8: list<DynamicSwitchGroupInfo> lockedDynamicSwitches
}

struct RouteResult {
  1: Response response,
  2: optional list<Route> routes
}

struct RouteUpdate {
  1: string id,
  2: optional RouteResources locked
}

struct ServerMessage {
  1: ServerMessageType type,
  2: optional bool dirtyState,
  3: optional list<LocationInfo> changedLocations,
  4: optional map<string, string> deviceMapping
}

service ConfiguratorServerThrift {
  Response initialize(1: i32 apiVersion, 2: string clientDisplayName, 3: i32 processId),
  string logFileName(),
  string filename(),
  bool isFileModified(),
  FilePropertyMessages getFilePropertyMessages(),
  list<ServerMessage> getServerMessages(),
  Response acquireEditPermission(),
  Response saveFile(1: bool force),
  Response discardEdits(),
  oneway void discardEditsAsync(),
  list<MemoryRegion> getMemoryRegions(1: string device),
  Response setMemoryRegions(1: string device, 2: list<MemoryRegion> regions),
  Response setMemoryRegions2(1: string device, 2: list<MemoryRegion> regions),
  Response updateMemoryRegions(1: string device, 2: list<MemoryRegion> regions),
  LocationInfo getMemoryLocation(1: string device),
  Response generateCode(1: string overridePath),
  list<Notice> getNotices(),
  Response applyFixit(1: Fixit fixit),
  Response applyFixits(1: list<Fixit> fixits),
  string takeSnapshot(),
  Response restoreSnapshot(1: string snapshot),
  list<LocationInfo> getLocations(1: string device, 2: bool excludeReadOnlyContentLocations,
                                  3: list<PersonalityTemplate> templates),
  list<PersonalityTemplate> getPersonalityTemplateChoices(1: LocationInfo location),
  ChangeDataResponse calculatePlacements(1: list<ChangeData> templatesToPlace, 2: i32 timeoutSecs,
                                         3: PlacementHandling handleExistingPlacements,
                                         4: string deviceId),
  Response applyChanges(1: list<ChangeData> changes),
  Response setLocationsEnabled(1: list<LocationAndTemplate> locationsAndTemplates),
  Response setLocationsDisabled(1: list<LocationInfo> locations),
  Response performResetParameters(1: list<LocationInfo> locations),
  PersonalityResponse getInstantiatedPersonality(1: LocationInfo location, 2: bool includeParams),
  Response setParameters(1: LocationInfo location, 2: map<string, string> parameters),
  string getParameterChoiceDisplayName(1: LocationInfo location, 2: string paramId,
                                       3: string choiceEntryId),
  list<string> getAliases(1: LocationInfo location),
  Response setAliases(1: LocationInfo location, 2: list<string> aliases),
  Response setPersonalityTemplate(1: LocationInfo location,
                                  2: PersonalityTemplate personalityTemplate),
  Response setPersonalityTemplate_v2(1: PersonalityTemplateData data),
  UpdatePersonalitiesResponse updateAllPersonalities(1: bool dryRun),
  bool isLocationEnabled(1: LocationInfo location),
  bool canEnableLocation(1: LocationInfo location),
  string getCodePreview(1: LocationInfo location),
  RouteResult getRouteData(1: string device),
  Response performRouteUpdate(1: string device, 2: RouteUpdate routeUpdate),
  list<Param> getParamDocs(1: LocationInfo location),
  string getDefaultName(1: LocationInfo location),
  map<i32, list<string>> getLockReasons(1: LocationInfo location),
  Response autoAssignRequiredSignals(1: list<LocationInfo> locations),
  list<DeviceDesc> getDevices(),
  Response setDevices(1: list<string> newDevices),
  DiagramShapesAndText getDiagramShapesAndText(1: string deviceId, 2: string resourceId,
                                               3: string diagramType, 4: bool requiresRoutingData),
  set<string> getEnabledLocations(1: string device),
  set<string> getEnabledLocationsWithBehavior(1: string deviceId, 2: string behaviorType),
  Response setMpnsToVerify(1: list<string> mpns),
  list<string> getDeviceLibraryPaths()
}
