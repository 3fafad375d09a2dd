# Where the release key comes from: the pinned KORVALLIN_UPDATE_PUBLIC_KEY (64 hex digits), or,
# in a developer build only, a throw-away pair made in the build tree. A build for users without
# a key is refused here, at configure time: its installers could be signed by anyone holding the
# build tree. Sets `out_var` to "pinned" or "throwaway".
function(korvallin_release_key_source key developer_build out_var)
  if(key)
    if(NOT key MATCHES "^[0-9a-fA-F]+$")
      message(FATAL_ERROR "KORVALLIN_UPDATE_PUBLIC_KEY must be hex digits")
    endif()
    string(LENGTH "${key}" digits)
    if(NOT digits EQUAL 64)
      message(FATAL_ERROR "KORVALLIN_UPDATE_PUBLIC_KEY must be 64 hex digits, not ${digits}")
    endif()
    set(${out_var} pinned PARENT_SCOPE)
  elseif(developer_build)
    set(${out_var} throwaway PARENT_SCOPE)
  else()
    message(FATAL_ERROR "A build for users needs the release key: set KORVALLIN_UPDATE_PUBLIC_KEY to the "
                        "release installers' Ed25519 public key (64 hex digits), or configure a developer build "
                        "with -DKORVALLIN_DEVELOPER_BUILD=ON for a throw-away key.")
  endif()
endfunction()
