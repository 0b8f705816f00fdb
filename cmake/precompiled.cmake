# The third-party headers that nearly every translation unit parses again:
# the JSON library, fmt and the parts of asio the core's coroutines use, and
# for the tests GoogleTest. Precompiled once per target they take a third to a
# half off a full build. Each unit still includes what it uses, so a build
# with -DORLAN_PCH=OFF (and the fuzz targets, built without them) still
# compiles.
option(ORLAN_PCH "Precompile the heavy third-party headers" ON)

set(ORLAN_PCH_HEADERS
  <nlohmann/json.hpp>
  <fmt/format.h>
  <asio/any_io_executor.hpp>
  <asio/awaitable.hpp>
  <asio/co_spawn.hpp>
  <asio/experimental/awaitable_operators.hpp>
  <asio/io_context.hpp>
  <asio/steady_timer.hpp>
  <asio/strand.hpp>
  <asio/use_awaitable.hpp>
  <chrono>
  <expected>
  <filesystem>
  <functional>
  <map>
  <memory>
  <optional>
  <string>
  <variant>
  <vector>)

# orlan_precompile(TARGET [TESTS] [MOCKS]): TESTS adds GoogleTest, MOCKS
# GoogleMock.
function(orlan_precompile target)
  if(NOT ORLAN_PCH)
    return()
  endif()
  set(headers ${ORLAN_PCH_HEADERS})
  if("TESTS" IN_LIST ARGN)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  if("MOCKS" IN_LIST ARGN)
    list(APPEND headers <gmock/gmock.h>)
  endif()
  # C++ only: a target may hold generated C sources (the shell's resources).
  list(TRANSFORM headers REPLACE "^<(.+)>$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
