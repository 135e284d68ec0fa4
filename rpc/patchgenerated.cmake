# Post-generation fixes of the Thrift 0.17 C++ output, run as
#   cmake -DIN_DIR=<raw output> -DOUT_DIR=<patched output> -P patchgenerated.cmake
#
# 1. The synchronous client throws TProtocolException(INVALID_DATA) after skipping a
#    reply that names another method, instead of decoding the bytes that follow it.
# 2. Both clients fail a reply whose type is neither REPLY nor EXCEPTION, once it has
#    been skipped, with TApplicationException(INVALID_MESSAGE_TYPE). The concurrent
#    client does not commit, so its sync object is marked failed.
# 3. Enumerations get the fixed underlying type int32_t, so a field can hold any
#    32-bit value received from the wire without undefined behaviour.
#
# Every pattern is exact compiler text; a count that differs from the expected one
# fails the build, so a different compiler version cannot skip a fix silently.

cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS IN_DIR OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "patchgenerated.cmake: ${var} is not set")
  endif()
endforeach()

set(kMethodCount 51)

function(expect_count what actual expected)
  if(NOT actual EQUAL expected)
    message(FATAL_ERROR "patchgenerated.cmake: ${what}: found ${actual} places, expected ${expected}")
  endif()
endfunction()

function(count_literal text needle out)
  set(count 0)
  string(LENGTH "${needle}" needleLength)
  while(TRUE)
    string(FIND "${text}" "${needle}" pos)
    if(pos EQUAL -1)
      break()
    endif()
    math(EXPR count "${count} + 1")
    math(EXPR next "${pos} + ${needleLength}")
    string(SUBSTRING "${text}" ${next} -1 text)
  endwhile()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# --- service ---------------------------------------------------------------
file(READ "${IN_DIR}/ConfiguratorServerThrift.cpp" service)

set(skipTail "iprot_->skip(::apache::thrift::protocol::T_STRUCT);")
set(wrongTypeThrow "throw ::apache::thrift::TApplicationException(::apache::thrift::TApplicationException::INVALID_MESSAGE_TYPE, \"unexpected reply message type\");")

# Reply of another type, synchronous client (two-space indent).
set(syncWrongType "  if (mtype != ::apache::thrift::protocol::T_REPLY) {\n    ${skipTail}\n    iprot_->readMessageEnd();\n    iprot_->getTransport()->readEnd();\n  }\n")
set(syncWrongTypeFixed "  if (mtype != ::apache::thrift::protocol::T_REPLY) {\n    ${skipTail}\n    iprot_->readMessageEnd();\n    iprot_->getTransport()->readEnd();\n    ${wrongTypeThrow}\n  }\n")
count_literal("${service}" "${syncWrongType}" n)
expect_count("synchronous client, reply type" ${n} ${kMethodCount})
string(REPLACE "${syncWrongType}" "${syncWrongTypeFixed}" service "${service}")

# Reply of another type, concurrent client (six-space indent).
set(concWrongType "      if (mtype != ::apache::thrift::protocol::T_REPLY) {\n        ${skipTail}\n        iprot_->readMessageEnd();\n        iprot_->getTransport()->readEnd();\n      }\n")
set(concWrongTypeFixed "      if (mtype != ::apache::thrift::protocol::T_REPLY) {\n        ${skipTail}\n        iprot_->readMessageEnd();\n        iprot_->getTransport()->readEnd();\n        // in a bad state, don't commit\n        ${wrongTypeThrow}\n      }\n")
count_literal("${service}" "${concWrongType}" n)
expect_count("concurrent client, reply type" ${n} ${kMethodCount})
string(REPLACE "${concWrongType}" "${concWrongTypeFixed}" service "${service}")

# Reply to another method, synchronous client. The concurrent client already throws.
set(nameMismatch "(  if \\(fname\\.compare\\(\"[A-Za-z0-9_]+\"\\) != 0\\) {\n    iprot_->skip\\(::apache::thrift::protocol::T_STRUCT\\);\n    iprot_->readMessageEnd\\(\\);\n    iprot_->getTransport\\(\\)->readEnd\\(\\);\n)(  }\n)")
set(nameThrow "    throw ::apache::thrift::protocol::TProtocolException(::apache::thrift::protocol::TProtocolException::INVALID_DATA);\n")
count_literal("${service}" "${nameThrow}" before)
string(REGEX REPLACE "${nameMismatch}" "\\1${nameThrow}\\2" service "${service}")
count_literal("${service}" "${nameThrow}" after)
math(EXPR n "${after} - ${before}")
expect_count("synchronous client, method name" ${n} ${kMethodCount})

# --- types -----------------------------------------------------------------
file(READ "${IN_DIR}/configurator_types.h" typesHeader)
count_literal("${typesHeader}" "  enum type {\n" n)
expect_count("enumerations" ${n} 13)
string(REPLACE "  enum type {\n" "  enum type : int32_t {\n" typesHeader "${typesHeader}")

# --- output ----------------------------------------------------------------
file(MAKE_DIRECTORY "${OUT_DIR}")
file(WRITE "${OUT_DIR}/ConfiguratorServerThrift.cpp" "${service}")
file(WRITE "${OUT_DIR}/configurator_types.h" "${typesHeader}")
foreach(name IN ITEMS ConfiguratorServerThrift.h configurator_types.cpp)
  file(COPY_FILE "${IN_DIR}/${name}" "${OUT_DIR}/${name}")
endforeach()
