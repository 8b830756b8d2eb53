/*
 * Holds one XML document as a compile-time string, so that its users parse the same text without
 * reading a file.
 */
#pragma once

// A toolkit configuration of the usual size and shape (about 2 KB), for tests and benchmarks.
namespace NmXercesTest
{
// The XML declaration must be the very first characters, so nothing may come between the opening
// parenthesis and it. The text mixes empty elements, an escaped ampersand, a CDATA section, a
// comment and repeated element names. The same name also occurs at different depths: device_id
// stands under each camera and again under index, where the two values repeat those of cameras 1
// and 3. The two times use different offsets: 03:00:00+02:00 is 01:00:00Z, one second after
// timestart.
inline constexpr const char* ToolkitConfiguration = R"(<?xml version="1.0" encoding="UTF-8"?>
<toolkit type="source">
  <provider>is</provider>
  <config>
    <connection>
      <host>127.0.0.1</host>
      <port>60554</port>
      <authorization scheme="digest" user="viewer"/>
      <timeout unit="ms">5000</timeout>
    </connection>
    <camera id="1">
      <name>Entrance north</name>
      <device_id>6F9619FF-8B86-D011-B42D-00C04FC964FF</device_id>
      <stream codec="h264" height="1080" index="0" width="1920"/>
      <stream codec="jpeg" height="360" index="1" width="640"/>
      <panoramiclens enabled="false"/>
    </camera>
    <camera id="2">
      <name>Loading bay</name>
      <device_id>0E984725-C51C-4BF4-9960-E1C80E27ABA0</device_id>
      <stream codec="h265" height="1440" index="0" width="2560"/>
    </camera>
    <camera id="3">
      <name>Car park &amp; gate</name>
      <device_id>3F2504E0-4F89-11D3-9A0C-0305E82C3301</device_id>
      <stream codec="h264" height="720" index="0" width="1280"/>
      <stream codec="h264" height="360" index="1" width="640"/>
    </camera>
    <table name="live">
      <column index="primary" name="time" type="int64"/>
      <column name="frame" type="blob"/>
      <column index="secondary" name="motion" type="int32"/>
    </table>
    <table name="events"/>
    <table name="archive">
      <column index="primary" name="time" type="int64"/>
      <column name="event" type="string"/>
    </table>
    <timestart>2023-03-26T00:59:59Z</timestart>
    <timeend>2023-03-26T03:00:00+02:00</timeend>
    <prefetch frames="25" speed="1.5">true</prefetch>
    <privacymask grid="32x18"><![CDATA[00ff00ff00ff00ff00ff00ff00ff00ff]]></privacymask>
    <export removable="true" span="3600000"/>
    <!-- the search index of this camera group -->
    <index>
      <device_id>6F9619FF-8B86-D011-B42D-00C04FC964FF</device_id>
      <device_id>3F2504E0-4F89-11D3-9A0C-0305E82C3301</device_id>
      <retention days="30"/>
    </index>
  </config>
</toolkit>
)";
} // namespace NmXercesTest
