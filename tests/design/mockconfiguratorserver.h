/*
 * Implements the back end's generated service interface entirely as GoogleMock methods, so
 * design-layer code can run against expectations instead of a back-end process. Each MOCK_METHOD
 * overrides one method of the interface with the same signature. Following the Thrift C++
 * convention, results of struct, string or container type come back through the first reference
 * parameter, which a test fills with an action such as SetArgReferee<0> or Invoke, while the bool
 * methods return their value directly. A call with no matching expectation takes gmock's default
 * action: void methods leave the out-parameter untouched and bool methods yield false. The using
 * aliases only shorten the signatures.
 */
#pragma once

#include "rpc/gen/ConfiguratorServerThrift.h"

#include <gmock/gmock.h>

namespace kvtest {

/// The whole back-end service as a GoogleMock, for tests that drive the design
/// layer without a back-end process.
class MockConfiguratorServer : public velden::config_hw::rpcapi::ConfiguratorServerThriftIf
{
public:
    using Response = velden::config_hw::rpcapi::Response;
    using LocationInfo = velden::config_hw::rpcapi::LocationInfo;
    using PersonalityTemplate = velden::config_hw::rpcapi::PersonalityTemplate;
    using PersonalityTemplateData = velden::config_hw::rpcapi::PersonalityTemplateData;
    using PersonalityResponse = velden::config_hw::rpcapi::PersonalityResponse;
    using FilePropertyMessages = velden::config_hw::rpcapi::FilePropertyMessages;
    using ServerMessage = velden::config_hw::rpcapi::ServerMessage;
    using MemoryRegion = velden::config_hw::rpcapi::MemoryRegion;
    using Notice = velden::config_hw::rpcapi::Notice;
    using Fixit = velden::config_hw::rpcapi::Fixit;
    using ChangeData = velden::config_hw::rpcapi::ChangeData;
    using ChangeDataResponse = velden::config_hw::rpcapi::ChangeDataResponse;
    using LocationAndTemplate = velden::config_hw::rpcapi::LocationAndTemplate;
    using PlacementHandling = velden::config_hw::rpcapi::PlacementHandling;
    using UpdatePersonalitiesResponse = velden::config_hw::rpcapi::UpdatePersonalitiesResponse;
    using RouteResult = velden::config_hw::rpcapi::RouteResult;
    using RouteUpdate = velden::config_hw::rpcapi::RouteUpdate;
    using Param = velden::config_hw::rpcapi::Param;
    using DeviceDesc = velden::config_hw::rpcapi::DeviceDesc;
    using DiagramShapesAndText = velden::config_hw::rpcapi::DiagramShapesAndText;

    // The result struct is the first, non-const reference; a test supplies it with
    // SetArgReferee<0> or an Invoke action, while the int32_t and string inputs can be matched in
    // EXPECT_CALL.
    MOCK_METHOD(void, initialize, (Response&, int32_t, const std::string&, int32_t), (override));
    MOCK_METHOD(void, logFileName, (std::string&), (override));
    MOCK_METHOD(void, filename, (std::string&), (override));
    // Returns its answer directly; with no expectation or ON_CALL, gmock returns false.
    MOCK_METHOD(bool, isFileModified, (), (override));
    MOCK_METHOD(void, getFilePropertyMessages, (FilePropertyMessages&), (override));
    MOCK_METHOD(void, getServerMessages, (std::vector<ServerMessage> &), (override));
    MOCK_METHOD(void, acquireEditPermission, (Response&), (override));
    // The bool is matched like any other argument, so a test can expect separate calls for true
    // and false.
    MOCK_METHOD(void, saveFile, (Response&, bool), (override));
    MOCK_METHOD(void, discardEdits, (Response&), (override));
    // Takes and returns nothing, so a test can check only that it was called, and how often.
    MOCK_METHOD(void, discardEditsAsync, (), (override));
    MOCK_METHOD(void, getMemoryRegions, (std::vector<MemoryRegion> &, const std::string&), (override));
    MOCK_METHOD(void, setMemoryRegions, (Response&, const std::string&, const std::vector<MemoryRegion> &), (override));
    MOCK_METHOD(void, setMemoryRegions2, (Response&, const std::string&, const std::vector<MemoryRegion> &), (override));
    MOCK_METHOD(void, updateMemoryRegions, (Response&, const std::string&, const std::vector<MemoryRegion> &), (override));
    MOCK_METHOD(void, getMemoryLocation, (LocationInfo&, const std::string&), (override));
    MOCK_METHOD(void, generateCode, (Response&, const std::string&), (override));
    MOCK_METHOD(void, getNotices, (std::vector<Notice> &), (override));
    MOCK_METHOD(void, applyFixit, (Response&, const Fixit&), (override));
    MOCK_METHOD(void, applyFixits, (Response&, const std::vector<Fixit> &), (override));
    MOCK_METHOD(void, takeSnapshot, (std::string&), (override));
    MOCK_METHOD(void, restoreSnapshot, (Response&, const std::string&), (override));
    MOCK_METHOD(void, getLocations, (std::vector<LocationInfo> &, const std::string&, bool, const std::vector<PersonalityTemplate> &), (override));
    MOCK_METHOD(void, getPersonalityTemplateChoices, (std::vector<PersonalityTemplate> &, const LocationInfo&), (override));
    // PlacementHandling::type is the generated enum type nested in its struct, so matchers name
    // its enumerators through that struct's scope.
    MOCK_METHOD(void, calculatePlacements, (ChangeDataResponse&, const std::vector<ChangeData> &, int32_t, PlacementHandling::type, const std::string&), (override));
    MOCK_METHOD(void, applyChanges, (Response&, const std::vector<ChangeData> &), (override));
    MOCK_METHOD(void, setLocationsEnabled, (Response&, const std::vector<LocationAndTemplate> &), (override));
    MOCK_METHOD(void, setLocationsDisabled, (Response&, const std::vector<LocationInfo> &), (override));
    MOCK_METHOD(void, performResetParameters, (Response&, const std::vector<LocationInfo> &), (override));
    MOCK_METHOD(void, getInstantiatedPersonality, (PersonalityResponse&, const LocationInfo&, bool), (override));
    // The map type sits in extra parentheses because its comma would otherwise split the macro
    // argument; gmock strips them again.
    MOCK_METHOD(void, setParameters, (Response&, const LocationInfo&, (const std::map<std::string, std::string> &)), (override));
    MOCK_METHOD(void, getParameterChoiceDisplayName, (std::string&, const LocationInfo&, const std::string&, const std::string&), (override));
    MOCK_METHOD(void, getAliases, (std::vector<std::string> &, const LocationInfo&), (override));
    MOCK_METHOD(void, setAliases, (Response&, const LocationInfo&, const std::vector<std::string> &), (override));
    MOCK_METHOD(void, setPersonalityTemplate, (Response&, const LocationInfo&, const PersonalityTemplate&), (override));
    MOCK_METHOD(void, setPersonalityTemplate_v2, (Response&, const PersonalityTemplateData&), (override));
    MOCK_METHOD(void, updateAllPersonalities, (UpdatePersonalitiesResponse&, bool), (override));
    MOCK_METHOD(bool, isLocationEnabled, (const LocationInfo&), (override));
    MOCK_METHOD(bool, canEnableLocation, (const LocationInfo&), (override));
    MOCK_METHOD(void, getCodePreview, (std::string&, const LocationInfo&), (override));
    MOCK_METHOD(void, getRouteData, (RouteResult&, const std::string&), (override));
    MOCK_METHOD(void, performRouteUpdate, (Response&, const std::string&, const RouteUpdate&), (override));
    MOCK_METHOD(void, getParamDocs, (std::vector<Param> &, const LocationInfo&), (override));
    MOCK_METHOD(void, getDefaultName, (std::string&, const LocationInfo&), (override));
    // The same parenthesising applies to this map out-parameter, keyed by int32_t with a list of
    // strings for each key.
    MOCK_METHOD(void, getLockReasons, ((std::map<int32_t, std::vector<std::string> > &), const LocationInfo&), (override));
    MOCK_METHOD(void, autoAssignRequiredSignals, (Response&, const std::vector<LocationInfo> &), (override));
    MOCK_METHOD(void, getDevices, (std::vector<DeviceDesc> &), (override));
    MOCK_METHOD(void, setDevices, (Response&, const std::vector<std::string> &), (override));
    MOCK_METHOD(void, getDiagramShapesAndText, (DiagramShapesAndText&, const std::string&, const std::string&, const std::string&, bool), (override));
    // The out-parameter is a std::set, so whatever a test puts in reaches the caller sorted and
    // without duplicates.
    MOCK_METHOD(void, getEnabledLocations, (std::set<std::string> &, const std::string&), (override));
    MOCK_METHOD(void, getEnabledLocationsWithBehavior, (std::set<std::string> &, const std::string&, const std::string&), (override));
    MOCK_METHOD(void, setMpnsToVerify, (Response&, const std::vector<std::string> &), (override));
    // Takes nothing but the out-vector, so without an action the caller's vector stays as it was.
    MOCK_METHOD(void, getDeviceLibraryPaths, (std::vector<std::string> &), (override));
};

} // namespace kvtest
